#pragma once

#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <vector>

namespace godot {

class Node;
class PackedScene;
class Window;

namespace internal {
struct SceneTreeAccess;
}

class SceneTree : public MainLoop {
    GODOT_STANDIN_ENGINE_CLASS(SceneTree, MainLoop)
    friend struct internal::SceneTreeAccess;

public:
    SceneTree();
    ~SceneTree() override;

    Window* get_root() const { return root; }
    Node* get_current_scene() const;
    void set_current_scene(Node* p_child_node);
    Error change_scene_to_file(const String& p_path);
    Error change_scene_to_packed(const Ref<PackedScene>& p_packed_scene);
    Error reload_current_scene();
    void unload_current_scene();
    void quit(int32_t p_exit_code = 0);
    int64_t get_frame() const;
    void set_pause(bool p_enable) { paused = p_enable; }
    bool is_paused() const { return paused; }
    TypedArray<Node> get_nodes_in_group(const StringName& p_group);
    Node* get_first_node_in_group(const StringName& p_group);
    int32_t get_node_count() const;

    void queue_delete(Object* p_object);

protected:
    static void _bind_methods();

private:
    Window* root = nullptr;
    ObjectID current_scene;
    std::vector<ObjectID> delete_queue;
    bool paused = false;
    bool quit_requested = false;
    int32_t exit_code = 0;
    // Scene changes wait for the end of the frame, as the engine's do: the new
    // scene waits outside the tree, the old one is freed when it enters.
    ObjectID pending_scene;
    ObjectID previous_scene;
    void flush_scene_change();
    void node_removed(Node* p_node);
};

} // namespace godot
