#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/viewport.hpp>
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
        if (Node* waiting = Object::cast_to<Node>(internal::object_db_get(id))) memdelete(waiting);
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
        if (n->is_in_group(p_group)) out.push_back(n);
        for (Node* c : internal::NodeAccess::children(n)) visit(c);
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
        for (Node* c : internal::NodeAccess::children(n)) visit(c);
    };
    visit(root);
    return count;
}

void SceneTree::queue_delete(Object* p_object) {
    ERR_FAIL_NULL(p_object);
    if (auto* node = Object::cast_to<Node>(p_object)) internal::NodeAccess::set_queued(node, true);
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

void MainLoop::_bind_methods() {}

// ---- Viewport and Window ---------------------------------------------------

void Viewport::push_input(const Ref<InputEvent>& p_event, bool) { internal::input_apply_event(p_event); }

void Viewport::set_size_internal(const Vector2& p_size) {
    if (p_size == size) return;
    size = p_size;
    emit_signal("size_changed");
}

void Viewport::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_input_as_handled"), &Viewport::set_input_as_handled);
    ClassDB::bind_method(D_METHOD("is_input_handled"), &Viewport::is_input_handled);
    ClassDB::bind_method(D_METHOD("get_visible_rect"), &Viewport::get_visible_rect);
    ClassDB::add_signal("Viewport", MethodInfo("size_changed"));
}

void Window::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_title", "title"), &Window::set_title);
    ClassDB::bind_method(D_METHOD("get_title"), &Window::get_title);
    ClassDB::add_property("Window", PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
}

// ---- Timer -------------------------------------------------------------------

void Timer::set_wait_time(double p_time_sec) {
    ERR_FAIL_COND_MSG(p_time_sec <= 0, "Time should be greater than zero.");
    wait_time = p_time_sec;
}

void Timer::start(double p_time_sec) {
    ERR_FAIL_COND_MSG(!is_inside_tree(), "Unable to start the timer because it's not inside the scene tree. Either "
                                         "add it or set autostart to true.");
    if (p_time_sec > 0) set_wait_time(p_time_sec);
    time_left = wait_time;
}

void Timer::stop() {
    time_left = -1;
    autostart = false;
}

void Timer::_internal_enter_tree() {
    if (autostart && !internal::runtime().editor_hint.load()) {
        start();
        autostart = false;
    }
}

void Timer::_internal_process(double p_delta) {
    if (process_callback == TIMER_PROCESS_IDLE) tick(p_delta);
}

void Timer::_internal_physics_process(double p_delta) {
    if (process_callback == TIMER_PROCESS_PHYSICS) tick(p_delta);
}

void Timer::tick(double p_delta) {
    if (paused || time_left < 0) return;
    time_left -= p_delta;
    if (time_left < 0) {
        if (!one_shot) {
            time_left += wait_time;
        } else {
            stop();
        }
        emit_signal("timeout");
    }
}

void Timer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_wait_time", "time_sec"), &Timer::set_wait_time);
    ClassDB::bind_method(D_METHOD("get_wait_time"), &Timer::get_wait_time);
    ClassDB::bind_method(D_METHOD("set_one_shot", "enable"), &Timer::set_one_shot);
    ClassDB::bind_method(D_METHOD("is_one_shot"), &Timer::is_one_shot);
    ClassDB::bind_method(D_METHOD("set_autostart", "enable"), &Timer::set_autostart);
    ClassDB::bind_method(D_METHOD("has_autostart"), &Timer::has_autostart);
    ClassDB::bind_method(D_METHOD("set_paused", "paused"), &Timer::set_paused);
    ClassDB::bind_method(D_METHOD("is_paused"), &Timer::is_paused);
    ClassDB::bind_method(D_METHOD("set_timer_process_callback", "callback"), &Timer::set_timer_process_callback);
    ClassDB::bind_method(D_METHOD("get_timer_process_callback"), &Timer::get_timer_process_callback);
    ClassDB::bind_method(D_METHOD("start", "time_sec"), &Timer::start, -1);
    ClassDB::bind_method(D_METHOD("stop"), &Timer::stop);
    ClassDB::bind_method(D_METHOD("is_stopped"), &Timer::is_stopped);
    ClassDB::bind_method(D_METHOD("get_time_left"), &Timer::get_time_left);
    ClassDB::add_property("Timer", PropertyInfo(Variant::INT, "process_callback"), "set_timer_process_callback",
                          "get_timer_process_callback");
    ClassDB::add_property("Timer", PropertyInfo(Variant::FLOAT, "wait_time"), "set_wait_time", "get_wait_time");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "paused"), "set_paused", "is_paused");
    ClassDB::add_signal("Timer", MethodInfo("timeout"));
}

} // namespace godot
