#include "gui/gui_input.hpp"

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>

#include "headless_internal.hpp"
#include "node_access.hpp"

namespace godot::internal {

namespace {

template <typename T>
T* alive_as(ObjectID p_id) {
    return Object::cast_to<T>(object_db_get(p_id));
}

void copy_modifiers(const InputEventWithModifiers* p_from, InputEventWithModifiers* p_to) {
    p_to->set_device(p_from->get_device());
    p_to->set_window_id(p_from->get_window_id());
    p_to->set_shift_pressed(p_from->is_shift_pressed());
    p_to->set_ctrl_pressed(p_from->is_ctrl_pressed());
    p_to->set_alt_pressed(p_from->is_alt_pressed());
    p_to->set_canceled(p_from->is_canceled());
}

// A copy of a pointer event with its position made relative to p_origin, as a
// control sees it in its _gui_input; other events are shared as they are.
Ref<InputEvent> localized(const Ref<InputEvent>& p_event, const Vector2& p_origin) {
    if (const auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        Ref<InputEventMouseButton> e;
        e.instantiate();
        copy_modifiers(button, e.ptr());
        e->set_position(button->get_position() - p_origin);
        e->set_global_position(button->get_global_position());
        e->set_button_mask(button->get_button_mask());
        e->set_button_index(button->get_button_index());
        e->set_pressed(button->is_pressed());
        e->set_factor(button->get_factor());
        e->set_double_click(button->is_double_click());
        return e;
    }
    if (const auto* motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        Ref<InputEventMouseMotion> e;
        e.instantiate();
        copy_modifiers(motion, e.ptr());
        e->set_position(motion->get_position() - p_origin);
        e->set_global_position(motion->get_global_position());
        e->set_button_mask(motion->get_button_mask());
        e->set_relative(motion->get_relative());
        e->set_screen_relative(motion->get_screen_relative());
        e->set_velocity(motion->get_velocity());
        e->set_screen_velocity(motion->get_screen_velocity());
        e->set_pressure(motion->get_pressure());
        return e;
    }
    if (const auto* touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr())) {
        Ref<InputEventScreenTouch> e;
        e.instantiate();
        e->set_device(touch->get_device());
        e->set_window_id(touch->get_window_id());
        e->set_canceled(touch->is_canceled());
        e->set_index(touch->get_index());
        e->set_position(touch->get_position() - p_origin);
        e->set_pressed(touch->is_pressed());
        e->set_double_tap(touch->is_double_tap());
        return e;
    }
    if (const auto* drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr())) {
        Ref<InputEventScreenDrag> e;
        e.instantiate();
        e->set_device(drag->get_device());
        e->set_window_id(drag->get_window_id());
        e->set_index(drag->get_index());
        e->set_position(drag->get_position() - p_origin);
        e->set_relative(drag->get_relative());
        e->set_screen_relative(drag->get_screen_relative());
        e->set_velocity(drag->get_velocity());
        e->set_screen_velocity(drag->get_screen_velocity());
        e->set_pressure(drag->get_pressure());
        return e;
    }
    return p_event;
}

bool is_pointer_event(const InputEvent* p_event) {
    return Object::cast_to<InputEventMouseButton>(p_event) != nullptr ||
           Object::cast_to<InputEventMouseMotion>(p_event) != nullptr ||
           Object::cast_to<InputEventScreenTouch>(p_event) != nullptr ||
           Object::cast_to<InputEventScreenDrag>(p_event) != nullptr;
}

// The top-most control under p_point among p_node and what it holds: the last
// drawn (last in tree order) first. Windows below the root are popups with
// input of their own.
Control* control_at(Node* p_node, const Vector2& p_point) {
    const std::vector<Node*>& children = NodeAccess::children(p_node);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Object::cast_to<Window>(*it) != nullptr) {
            continue;
        }
        if (Control* found = control_at(*it, p_point)) {
            return found;
        }
    }
    auto* control = Object::cast_to<Control>(p_node);
    if (control != nullptr && control->get_mouse_filter() != Control::MOUSE_FILTER_IGNORE &&
        control->is_visible_in_tree() && control->get_global_rect().has_point(p_point)) {
        return control;
    }
    return nullptr;
}

// Gives the event to p_control, then up through the controls holding it until one
// handles it. For pointer events an ignoring control is passed over, and a
// stopping one ends the way and marks the event handled.
void call_gui_input(Viewport* p_root, Control* p_control, const Ref<InputEvent>& p_event) {
    const bool pointer = is_pointer_event(p_event.ptr());
    ObjectID next(p_control->get_instance_id());
    while (!p_root->is_input_handled()) {
        auto* control = alive_as<Control>(next);
        if (control == nullptr || !control->is_inside_tree()) {
            return;
        }
        Node* parent = control->get_parent();
        next = Object::cast_to<CanvasItem>(parent) != nullptr ? ObjectID(parent->get_instance_id()) : ObjectID();
        if (pointer && control->get_mouse_filter() == Control::MOUSE_FILTER_IGNORE) {
            continue;
        }
        const Control::MouseFilter filter = control->get_mouse_filter();
        const ObjectID self(control->get_instance_id());
        Ref<InputEvent> event = localized(p_event, control->get_global_rect().position);
        control->emit_signal("gui_input", event);
        control = alive_as<Control>(self);
        if (control != nullptr && control->is_inside_tree() && !p_root->is_input_handled()) {
            control->_gui_input(event);
        }
        control = alive_as<Control>(self);
        if (control != nullptr && control->is_inside_tree() && !p_root->is_input_handled()) {
            ControlAccess::internal_gui_input(control, event);
        }
        if (pointer && filter == Control::MOUSE_FILTER_STOP) {
            p_root->set_input_as_handled();
            return;
        }
        if (next.is_null()) {
            return;
        }
    }
}

bool holds(const Node* p_ancestor, Node* p_node) {
    return p_node != nullptr && (p_ancestor == p_node || p_ancestor->is_ancestor_of(p_node));
}

void mouse_button_event(Viewport* p_root, InputEventMouseButton* p_button, const Ref<InputEvent>& p_event) {
    GuiState& gui = gui_state();
    const int64_t bit = int64_t(1) << (static_cast<int64_t>(p_button->get_button_index()) - 1);
    if (p_button->is_pressed()) {
        Control* target = alive_as<Control>(gui.mouse_focus);
        if (target == nullptr) {
            target = control_at(p_root, p_button->get_position());
            if (target == nullptr) {
                return;
            }
            gui.mouse_focus = ObjectID(target->get_instance_id());
            gui.mouse_focus_mask = 0;
        }
        gui.mouse_focus_mask |= bit;
        const ObjectID id(target->get_instance_id());
        if (p_button->get_button_index() == MOUSE_BUTTON_LEFT && target->get_focus_mode() != Control::FOCUS_NONE) {
            ControlAccess::take_focus_by_click(target);
        }
        if (auto* still = alive_as<Control>(id)) {
            call_gui_input(p_root, still, p_event);
        }
        return;
    }
    Control* target = alive_as<Control>(gui.mouse_focus);
    if (target != nullptr) {
        gui.mouse_focus_mask &= ~bit;
        if (gui.mouse_focus_mask == 0) {
            gui.mouse_focus = ObjectID();
        }
    } else {
        target = control_at(p_root, p_button->get_position());
    }
    if (target != nullptr) {
        call_gui_input(p_root, target, p_event);
    }
}

} // namespace

GuiState& gui_state() {
    static auto* state = new GuiState();
    return *state;
}

Control* gui_focus_owner() { return alive_as<Control>(gui_state().focus_owner); }

bool gui_popup_input(Viewport* p_root, const Ref<InputEvent>& p_event) {
    if (!is_pointer_event(p_event.ptr())) {
        return false;
    }
    std::vector<ObjectID>& popups = gui_state().popups;
    while (!popups.empty()) {
        auto* popup = alive_as<Window>(popups.back());
        if (popup == nullptr || !popup->is_visible()) {
            popups.pop_back();
            continue;
        }
        if (WindowAccess::embedded_input(popup, p_event)) {
            // A release the popup took ends the hold of the control that took the press.
            if (const auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
                button != nullptr && !button->is_pressed()) {
                GuiState& gui = gui_state();
                gui.mouse_focus_mask &= ~(int64_t(1) << (static_cast<int64_t>(button->get_button_index()) - 1));
                if (gui.mouse_focus_mask == 0) {
                    gui.mouse_focus = ObjectID();
                }
            }
            p_root->set_input_as_handled();
            return true;
        }
        return false;
    }
    return false;
}

void gui_input_event(Viewport* p_root, const Ref<InputEvent>& p_event) {
    GuiState& gui = gui_state();
    InputEvent* event = p_event.ptr();
    if (auto* button = Object::cast_to<InputEventMouseButton>(event)) {
        mouse_button_event(p_root, button, p_event);
        return;
    }
    if (auto* motion = Object::cast_to<InputEventMouseMotion>(event)) {
        Control* target = alive_as<Control>(gui.mouse_focus);
        if (target == nullptr) {
            target = control_at(p_root, motion->get_position());
        }
        if (target != nullptr) {
            call_gui_input(p_root, target, p_event);
        }
        return;
    }
    if (auto* touch = Object::cast_to<InputEventScreenTouch>(event)) {
        Control* target = nullptr;
        if (touch->is_pressed()) {
            target = control_at(p_root, touch->get_position());
            if (target != nullptr) {
                gui.touch_focus[touch->get_index()] = ObjectID(target->get_instance_id());
            }
        } else if (auto it = gui.touch_focus.find(touch->get_index()); it != gui.touch_focus.end()) {
            target = alive_as<Control>(it->second);
            gui.touch_focus.erase(it);
        }
        if (target != nullptr) {
            call_gui_input(p_root, target, p_event);
        }
        return;
    }
    if (auto* drag = Object::cast_to<InputEventScreenDrag>(event)) {
        if (auto it = gui.touch_focus.find(drag->get_index()); it != gui.touch_focus.end()) {
            if (auto* target = alive_as<Control>(it->second)) {
                call_gui_input(p_root, target, p_event);
            }
        }
        return;
    }
    // Keys, actions and the rest go to the focused control.
    Control* focused = gui_focus_owner();
    if (focused != nullptr && focused->is_visible_in_tree()) {
        call_gui_input(p_root, focused, p_event);
    }
}

void gui_canvas_item_hidden(CanvasItem* p_item) {
    GuiState& gui = gui_state();
    auto* mouse = alive_as<Control>(gui.mouse_focus);
    if (holds(p_item, mouse)) {
        gui.mouse_focus = ObjectID();
        gui.mouse_focus_mask = 0;
    }
    Control* focused = gui_focus_owner();
    if (holds(p_item, focused)) {
        focused->release_focus();
    }
}

void gui_control_removed(Control* p_control) {
    GuiState& gui = gui_state();
    const ObjectID id(p_control->get_instance_id());
    if (gui.mouse_focus == id) {
        gui.mouse_focus = ObjectID();
        gui.mouse_focus_mask = 0;
    }
    for (auto it = gui.touch_focus.begin(); it != gui.touch_focus.end();) {
        it = it->second == id ? gui.touch_focus.erase(it) : std::next(it);
    }
    if (gui.focus_owner == id) {
        if (object_db_get(id) == p_control && p_control->is_inside_tree()) {
            p_control->release_focus();
        } else {
            gui.focus_owner = ObjectID(); // being freed: no signal
        }
    }
}

void gui_popup_visibility_changed(Window* p_popup, bool p_visible) {
    std::vector<ObjectID>& popups = gui_state().popups;
    const ObjectID id(p_popup->get_instance_id());
    std::erase(popups, id);
    if (p_visible) {
        popups.push_back(id);
    }
}

bool gui_is_accept_event(const Ref<InputEvent>& p_event) {
    static const StringName accept("ui_accept");
    InputMap* map = InputMap::get_singleton();
    if (map != nullptr && map->has_action(accept)) {
        return map->event_is_action(p_event, accept);
    }
    if (const auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        return action->get_action() == accept;
    }
    const auto* key = Object::cast_to<InputEventKey>(p_event.ptr());
    if (key == nullptr) {
        return false;
    }
    const Key code = key->get_keycode() != KEY_NONE ? key->get_keycode() : key->get_physical_keycode();
    return code == KEY_ENTER || code == KEY_KP_ENTER || code == KEY_SPACE;
}

void gui_clear() {
    GuiState& gui = gui_state();
    gui = GuiState();
}

} // namespace godot::internal
