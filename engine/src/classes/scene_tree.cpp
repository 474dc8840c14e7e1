#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "node_access.hpp"

#include <functional>

namespace godot {

SceneTree::SceneTree() {
    root = memnew(Window);
    internal::NodeAccess::set_name_raw(root, "root");
}

SceneTree::~SceneTree() {
    // A scene change still waiting for the end of the frame.
    for (ObjectID id : {pending_scene, previous_scene}) {
        if (Node* waiting = Object::cast_to<Node>(internal::object_db_get(id))) {
            memdelete(waiting);
        }
    }
    if (root != nullptr) {
        // The root leaves the tree like any node, children first.
        internal::NodeAccess::propagate_exit_tree(root);
        internal::NodeAccess::propagate_after_exit_tree(root);
        memdelete(root);
        root = nullptr;
    }
}

Node* SceneTree::get_current_scene() const { return Object::cast_to<Node>(internal::object_db_get(current_scene)); }

void SceneTree::set_current_scene(Node* p_child_node) {
    ERR_FAIL_COND_MSG(p_child_node != nullptr && p_child_node->get_parent() != root,
                      "The new current scene must be a child of the root.");
    current_scene = p_child_node ? ObjectID(p_child_node->get_instance_id()) : ObjectID();
}

void SceneTree::unload_current_scene() {
    if (Node* scene = get_current_scene()) {
        memdelete(scene);
        current_scene = ObjectID();
    }
}

void SceneTree::quit(int32_t p_exit_code) {
    quit_requested = true;
    exit_code = p_exit_code;
}

int64_t SceneTree::get_frame() const { return static_cast<int64_t>(internal::runtime().process_frames); }

TypedArray<Node> SceneTree::get_nodes_in_group(const StringName& p_group) {
    TypedArray<Node> out;
    std::function<void(Node*)> visit = [&](Node* n) {
        if (n->is_in_group(p_group)) {
            out.push_back(n);
        }
        for (Node* c : internal::NodeAccess::children(n)) {
            visit(c);
        }
    };
    visit(root);
    return out;
}

Node* SceneTree::get_first_node_in_group(const StringName& p_group) {
    TypedArray<Node> nodes = get_nodes_in_group(p_group);
    return nodes.is_empty() ? nullptr : Object::cast_to<Node>(static_cast<Object*>(nodes[0]));
}

int32_t SceneTree::get_node_count() const {
    int32_t count = 0;
    std::function<void(Node*)> visit = [&](Node* n) {
        ++count;
        for (Node* c : internal::NodeAccess::children(n)) {
            visit(c);
        }
    };
    visit(root);
    return count;
}

void SceneTree::queue_delete(Object* p_object) {
    ERR_FAIL_NULL(p_object);
    if (auto* node = Object::cast_to<Node>(p_object)) {
        internal::NodeAccess::set_queued(node, true);
    }
    delete_queue.push_back(ObjectID(p_object->get_instance_id()));
}

void SceneTree::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_root"), &SceneTree::get_root);
    ClassDB::bind_method(D_METHOD("get_current_scene"), &SceneTree::get_current_scene);
    ClassDB::bind_method(D_METHOD("set_current_scene", "child_node"), &SceneTree::set_current_scene);
    ClassDB::bind_method(D_METHOD("change_scene_to_file", "path"), &SceneTree::change_scene_to_file);
    ClassDB::bind_method(D_METHOD("change_scene_to_packed", "packed_scene"), &SceneTree::change_scene_to_packed);
    ClassDB::bind_method(D_METHOD("reload_current_scene"), &SceneTree::reload_current_scene);
    ClassDB::bind_method(D_METHOD("unload_current_scene"), &SceneTree::unload_current_scene);
    ClassDB::bind_method(D_METHOD("quit", "exit_code"), &SceneTree::quit, 0);
    ClassDB::bind_method(D_METHOD("get_frame"), &SceneTree::get_frame);
    ClassDB::add_signal("SceneTree", MethodInfo("tree_changed"));
    ClassDB::add_signal("SceneTree", MethodInfo("node_added", PropertyInfo(Variant::OBJECT, "node")));
    ClassDB::add_signal("SceneTree", MethodInfo("node_removed", PropertyInfo(Variant::OBJECT, "node")));
    ClassDB::add_signal("SceneTree", MethodInfo("process_frame"));
    ClassDB::add_signal("SceneTree", MethodInfo("physics_frame"));
}

} // namespace godot
