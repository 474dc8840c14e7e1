#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <thread>

namespace godot {

namespace {

bool on_main_thread() { return std::this_thread::get_id() == internal::runtime().main_thread; }

Node* node_of(ObjectID p_id) { return Object::cast_to<Node>(internal::object_db_get(p_id)); }

} // namespace

Error SceneTree::change_scene_to_file(const String& p_path) {
    ERR_FAIL_COND_V_MSG(!on_main_thread(), ERR_INVALID_PARAMETER,
                        "Changing scene can only be done from the main thread.");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load(p_path);
    if (scene.is_null()) {
        return ERR_CANT_OPEN;
    }
    return change_scene_to_packed(scene);
}

// The current scene leaves the tree at once and is freed at the end of the
// frame, when the new scene enters the tree as the current one.
Error SceneTree::change_scene_to_packed(const Ref<PackedScene>& p_packed_scene) {
    ERR_FAIL_COND_V_MSG(!on_main_thread(), ERR_INVALID_PARAMETER,
                        "Changing scene can only be done from the main thread.");
    ERR_FAIL_COND_V_MSG(p_packed_scene.is_null(), ERR_INVALID_PARAMETER,
                        "Can't change to a null scene. Use unload_current_scene() if you wish to unload it.");
    Node* new_scene = p_packed_scene->instantiate();
    ERR_FAIL_NULL_V(new_scene, ERR_CANT_CREATE);
    // A change asked for twice in a frame keeps the last one.
    if (Node* pending = node_of(pending_scene)) {
        queue_delete(pending);
    }
    pending_scene = ObjectID(new_scene->get_instance_id());
    if (Node* current = get_current_scene()) {
        previous_scene = ObjectID(current->get_instance_id());
        if (current->get_parent() != nullptr) {
            current->get_parent()->remove_child(current);
        }
        current_scene = ObjectID();
    }
    return OK;
}

void SceneTree::flush_scene_change() {
    Node* pending = node_of(pending_scene);
    if (pending == nullptr) {
        return;
    }
    if (Node* previous = node_of(previous_scene)) {
        memdelete(previous);
    }
    previous_scene = ObjectID();
    pending_scene = ObjectID();
    current_scene = ObjectID(pending->get_instance_id());
    root->add_child(pending);
}

void SceneTree::node_removed(Node* p_node) {
    if (current_scene == ObjectID(p_node->get_instance_id())) {
        current_scene = ObjectID();
    }
}

Error SceneTree::reload_current_scene() {
    ERR_FAIL_COND_V_MSG(!on_main_thread(), ERR_INVALID_PARAMETER,
                        "Reloading scene can only be done from the main thread.");
    Node* current = get_current_scene();
    ERR_FAIL_NULL_V(current, ERR_UNCONFIGURED);
    return change_scene_to_file(current->get_scene_file_path());
}

} // namespace godot
