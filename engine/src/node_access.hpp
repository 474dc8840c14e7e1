#pragma once
// Engine-side access to the per-frame hooks of nodes. Not installed.

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>

#include "headless_internal.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace godot::internal {

struct NodeAccess {
    static void internal_process(Node* p_node, double p_delta) { p_node->_internal_process(p_delta); }
    static void internal_physics_process(Node* p_node, double p_delta) { p_node->_internal_physics_process(p_delta); }
    static const std::vector<Node*>& children(const Node* p_node) { return p_node->children; }
    // Calls p_visit on each child of p_node of type T that is still its child when its turn comes: the calls may
    // free or move the children, so the walk goes over ids taken before the first call.
    template <typename T, typename F>
    static void for_each_child(Node* p_node, F p_visit) {
        std::vector<ObjectID> ids;
        ids.reserve(p_node->children.size());
        for (Node* child : p_node->children) {
            ids.push_back(ObjectID(child->get_instance_id()));
        }
        for (ObjectID id : ids) {
            if (auto* child = Object::cast_to<T>(object_db_get(id))) {
                if (child->get_parent() == p_node) {
                    p_visit(child);
                }
            }
        }
    }
    static void propagate_enter_tree(Node* p_node, SceneTree* p_tree) { p_node->propagate_enter_tree(p_tree); }
    static void propagate_ready(Node* p_node) { p_node->propagate_ready(); }
    static void propagate_exit_tree(Node* p_node) { p_node->propagate_exit_tree(); }
    static void propagate_after_exit_tree(Node* p_node) { p_node->propagate_after_exit_tree(); }
    static void set_name_raw(Node* p_node, const StringName& p_name) { p_node->name = p_name; }
    static void set_queued(Node* p_node, bool p_queued) { p_node->queued_for_deletion = p_queued; }
};

struct ViewportAccess {
    static void set_size(Viewport* p_viewport, const Vector2& p_size) { p_viewport->set_size_internal(p_size); }
    // A new input event starts unhandled.
    static void reset_input_handled(Viewport* p_viewport) { p_viewport->input_handled = false; }
    static void set_mouse_position(Viewport* p_viewport, const Vector2& p_position) {
        p_viewport->set_mouse_position_internal(p_position);
    }
};

struct ControlAccess {
    static void internal_gui_input(Control* p_control, const Ref<InputEvent>& p_event) {
        p_control->_internal_gui_input(p_event);
    }
    // A press inside the control gives it the focus.
    static void take_focus_by_click(Control* p_control) { p_control->take_focus(true); }
    static void focus_entered(Control* p_control, bool p_by_click) { p_control->_internal_focus_entered(p_by_click); }
    static void focus_exited(Control* p_control) { p_control->_internal_focus_exited(); }
};

struct WindowAccess {
    // A shown popup's own handling of a mouse or touch event; true when it took it.
    static bool embedded_input(Window* p_window, const Ref<InputEvent>& p_event) {
        return p_window->_embedded_input(p_event);
    }
};

struct PopupMenuAccess {
    // Where the menu shows, in the root viewport.
    static void place(PopupMenu* p_menu, const Rect2& p_rect) { p_menu->rect = p_rect; }
    static Rect2 rect(const PopupMenu* p_menu) { return p_menu->rect; }
    // The owner told of a chosen item, after "index_pressed" (an OptionButton).
    static void on_chosen(PopupMenu* p_menu, std::function<void(int32_t)> p_handler) {
        p_menu->chosen = std::move(p_handler);
    }
};

struct SceneTreeAccess {
    static std::vector<ObjectID> take_delete_queue(SceneTree* p_tree) {
        std::vector<ObjectID> queue = std::move(p_tree->delete_queue);
        p_tree->delete_queue.clear();
        return queue;
    }
    static bool has_queued_deletes(const SceneTree* p_tree) { return !p_tree->delete_queue.empty(); }
    // What quit() asked for; the host ends its main loop on it.
    static bool is_quit_requested(const SceneTree* p_tree) { return p_tree->quit_requested; }
    static int32_t exit_code(const SceneTree* p_tree) { return p_tree->exit_code; }
    // The end-of-frame step of a pending change_scene_to_*.
    static void flush_scene_change(SceneTree* p_tree) { p_tree->flush_scene_change(); }
    // A node is leaving the tree (the current scene stops being current).
    static void node_removed(SceneTree* p_tree, Node* p_node) { p_tree->node_removed(p_node); }
    // Makes p_scene current and adds it to the root, as the engine starts its main scene.
    static void add_current_scene(SceneTree* p_tree, Node* p_scene) {
        p_tree->current_scene = ObjectID(p_scene->get_instance_id());
        p_tree->root->add_child(p_scene);
    }
};

} // namespace godot::internal
