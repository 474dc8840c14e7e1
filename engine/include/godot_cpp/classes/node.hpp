#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <vector>

namespace godot {

class InputEvent;
class SceneTree;
class Viewport;
class Window;

namespace internal {
struct NodeAccess;
}

class Node : public Object {
    GODOT_STANDIN_ENGINE_CLASS(Node, Object)
    friend struct internal::NodeAccess;

public:
    enum InternalMode {
        INTERNAL_MODE_DISABLED = 0,
        INTERNAL_MODE_FRONT = 1,
        INTERNAL_MODE_BACK = 2,
    };
    enum ProcessMode {
        PROCESS_MODE_INHERIT = 0,
        PROCESS_MODE_PAUSABLE = 1,
        PROCESS_MODE_WHEN_PAUSED = 2,
        PROCESS_MODE_ALWAYS = 3,
        PROCESS_MODE_DISABLED = 4,
    };

    static constexpr int NOTIFICATION_ENTER_TREE = 10;
    static constexpr int NOTIFICATION_EXIT_TREE = 11;
    static constexpr int NOTIFICATION_MOVED_IN_PARENT = 12;
    static constexpr int NOTIFICATION_READY = 13;
    static constexpr int NOTIFICATION_PAUSED = 14;
    static constexpr int NOTIFICATION_UNPAUSED = 15;
    static constexpr int NOTIFICATION_PHYSICS_PROCESS = 16;
    static constexpr int NOTIFICATION_PROCESS = 17;
    static constexpr int NOTIFICATION_PARENTED = 18;
    static constexpr int NOTIFICATION_UNPARENTED = 19;
    static constexpr int NOTIFICATION_SCENE_INSTANTIATED = 20;
    static constexpr int NOTIFICATION_POST_ENTER_TREE = 27;
    static constexpr int NOTIFICATION_WM_CLOSE_REQUEST = 1006;

    Node();
    ~Node() override;

    virtual void _enter_tree();
    virtual void _exit_tree();
    virtual void _ready();
    virtual void _process(double p_delta);
    virtual void _physics_process(double p_delta);
    virtual void _input(const Ref<InputEvent>& p_event);
    virtual void _unhandled_input(const Ref<InputEvent>& p_event);
    virtual void _shortcut_input(const Ref<InputEvent>& p_event);
    virtual void _unhandled_key_input(const Ref<InputEvent>& p_event);

    void set_name(const String& p_name);
    StringName get_name() const { return name; }
    void add_child(Node* p_node, bool p_force_readable_name = false, InternalMode p_internal = INTERNAL_MODE_DISABLED);
    void add_sibling(Node* p_sibling, bool p_force_readable_name = false);
    void remove_child(Node* p_node);
    void reparent(Node* p_new_parent, bool p_keep_global_transform = true);
    int32_t get_child_count(bool p_include_internal = false) const;
    Node* get_child(int32_t p_index, bool p_include_internal = false) const;
    TypedArray<Node> get_children(bool p_include_internal = false) const;
    void move_child(Node* p_child_node, int32_t p_to_index);
    int32_t get_index(bool p_include_internal = false) const;
    Node* get_parent() const { return parent; }
    bool has_node(const NodePath& p_path) const;
    Node* get_node_or_null(const NodePath& p_path) const;
    Node* find_child(const String& p_pattern, bool p_recursive = true, bool p_owned = true) const;
    template <typename T>
    T* get_node(const NodePath& p_path) const {
        return Object::cast_to<T>(get_node_internal(p_path));
    }
    bool is_ancestor_of(Node* p_node) const;
    NodePath get_path() const;
    NodePath get_path_to(Node* p_node, bool p_use_unique_path = false) const;
    void set_owner(Node* p_owner);
    Node* get_owner() const;
    void set_scene_file_path(const String& p_path) { scene_file_path = p_path; }
    String get_scene_file_path() const { return scene_file_path; }

    bool is_inside_tree() const { return tree != nullptr; }
    bool is_node_ready() const { return ready_notified && !ready_first; }
    void request_ready() { ready_first = true; }
    SceneTree* get_tree() const;
    Viewport* get_viewport() const;
    Window* get_window() const;

    void queue_free();
    bool is_queued_for_deletion() const { return queued_for_deletion; }

    void set_process(bool p_enabled) { processing = p_enabled; }
    bool is_processing() const { return processing; }
    void set_physics_process(bool p_enabled) { physics_processing = p_enabled; }
    bool is_physics_processing() const { return physics_processing; }
    void set_process_input(bool p_enabled) { processing_input = p_enabled; }
    bool is_processing_input() const { return processing_input; }
    void set_process_unhandled_input(bool p_enabled) { processing_unhandled_input = p_enabled; }
    bool is_processing_unhandled_input() const { return processing_unhandled_input; }
    void set_process_shortcut_input(bool p_enabled) { processing_shortcut_input = p_enabled; }
    bool is_processing_shortcut_input() const { return processing_shortcut_input; }
    void set_process_unhandled_key_input(bool p_enabled) { processing_unhandled_key_input = p_enabled; }
    bool is_processing_unhandled_key_input() const { return processing_unhandled_key_input; }
    void set_process_internal(bool p_enabled) { processing_internal = p_enabled; }
    bool is_processing_internal() const { return processing_internal; }
    void set_physics_process_internal(bool p_enabled) { physics_processing_internal = p_enabled; }
    bool is_physics_processing_internal() const { return physics_processing_internal; }
    void set_process_mode(ProcessMode p_mode) { process_mode = p_mode; }
    ProcessMode get_process_mode() const { return process_mode; }
    double get_process_delta_time() const;
    double get_physics_process_delta_time() const;

    void add_to_group(const StringName& p_group, bool p_persistent = false);
    void remove_from_group(const StringName& p_group);
    bool is_in_group(const StringName& p_group) const;

    bool _predelete() override;

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Object::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _enter_tree)
        GODOT_STANDIN_VIRTUAL(T, B, _exit_tree)
        GODOT_STANDIN_VIRTUAL(T, B, _ready)
        GODOT_STANDIN_VIRTUAL(T, B, _process)
        GODOT_STANDIN_VIRTUAL(T, B, _physics_process)
        GODOT_STANDIN_VIRTUAL(T, B, _input)
        GODOT_STANDIN_VIRTUAL(T, B, _unhandled_input)
        GODOT_STANDIN_VIRTUAL(T, B, _shortcut_input)
        GODOT_STANDIN_VIRTUAL(T, B, _unhandled_key_input)
    }
    // Engine-side per-frame work of a node (timers, physics bodies).
    virtual void _internal_process(double) {}
    virtual void _internal_physics_process(double) {}
    virtual void _internal_enter_tree() {}
    virtual void _internal_exit_tree() {}
    virtual void _internal_ready() {}

private:
    Node* get_node_internal(const NodePath& p_path) const;
    Node* resolve_path(const NodePath& p_path) const;
    void validate_child_name(Node* p_child, bool p_force_readable_name);
    void propagate_enter_tree(SceneTree* p_tree);
    void propagate_ready();
    void propagate_exit_tree();
    void propagate_after_exit_tree();
    void clear_tree_recursive();
    size_t internal_count(InternalMode p_mode) const;

    StringName name;
    Node* parent = nullptr;
    Node* owner = nullptr;
    std::vector<Node*> children;
    std::vector<StringName> groups;
    SceneTree* tree = nullptr;
    String scene_file_path;
    int blocked = 0;
    int depth = 0;
    bool ready_first = true;
    bool ready_notified = false;
    bool queued_for_deletion = false;
    bool processing = false;
    bool physics_processing = false;
    bool processing_input = false;
    bool processing_unhandled_input = false;
    bool processing_shortcut_input = false;
    bool processing_unhandled_key_input = false;
    bool processing_internal = false;
    bool physics_processing_internal = false;
    ProcessMode process_mode = PROCESS_MODE_INHERIT;
    InternalMode internal_mode = INTERNAL_MODE_DISABLED; // how the parent holds this child
};

} // namespace godot
