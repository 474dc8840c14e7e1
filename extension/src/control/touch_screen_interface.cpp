#include "control/touch_screen_interface.hpp"

#include "control/primary_combat_button.hpp"
#include "control/touch_event_listener.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <cmath>

using namespace godot;

namespace {
// A drag counts once it moved more than this many pixels on either axis.
constexpr float DRAG_THRESHOLD = 1.0f;
} // namespace

void TouchScreenInterface::_bind_methods() {
    GDBind::method<&TouchScreenInterface::emit_simple_attack>();
    GDBind::method<&TouchScreenInterface::emit_spin_attack>();
    GDBind::method<&TouchScreenInterface::on_screen_size_changed>();
    GDBind::method<&TouchScreenInterface::on_input_event>("event");
    ClassDB::add_signal(get_class_static(), MethodInfo("simple_attack"));
    ClassDB::add_signal(get_class_static(), MethodInfo("spin_attack"));
}

void TouchScreenInterface::_enter_tree() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

void TouchScreenInterface::_ready() {
    primary_combat_button = get_node<PrimaryCombatButton>("PrimaryCombatButton");
    if (primary_combat_button != nullptr) {
        GDUtil::connect(primary_combat_button, "simple_attack",
                        GDBind::callable<&TouchScreenInterface::emit_simple_attack>(this), 0);
        GDUtil::connect(primary_combat_button, "spin_attack",
                        GDBind::callable<&TouchScreenInterface::emit_spin_attack>(this), 0);
    }
    touch_event_listener = get_node<TouchEventListener>("TouchEventListener");
    if (touch_event_listener != nullptr) {
        touch_event_listener->bind_input_event_handler(GDBind::callable<&TouchScreenInterface::on_input_event>(this));
    }
    if (Viewport* viewport = get_viewport()) {
        GDUtil::connect(viewport, "size_changed", GDBind::callable<&TouchScreenInterface::on_screen_size_changed>(this),
                        0);
        screen_size = viewport->get_visible_rect().size;
    }
}

bool TouchScreenInterface::is_holding(bool left) const {
    for (const auto& [index, touch] : touches) {
        if (touch.is_left_side() == left && touch.is_holding_button()) {
            return true;
        }
    }
    return false;
}

bool TouchScreenInterface::is_holding_from_window_left() const { return is_holding(true); }

bool TouchScreenInterface::is_holding_from_window_right() const { return is_holding(false); }

bool TouchScreenInterface::is_dragging_from_window_left() const {
    return (std::abs(relative_left_direction.x) > DRAG_THRESHOLD ||
            std::abs(relative_left_direction.y) > DRAG_THRESHOLD) &&
           is_holding_from_window_left();
}

bool TouchScreenInterface::is_dragging_from_window_right() const {
    return (std::abs(relative_right_direction.x) > DRAG_THRESHOLD ||
            std::abs(relative_right_direction.y) > DRAG_THRESHOLD) &&
           is_holding_from_window_right();
}

void TouchScreenInterface::reset_relative_left_direction() { relative_left_direction = Vector2(); }

void TouchScreenInterface::reset_relative_right_direction() { relative_right_direction = Vector2(); }

void TouchScreenInterface::clear_relative_direction(bool left) {
    if (left) {
        reset_relative_left_direction();
    } else {
        reset_relative_right_direction();
    }
}

void TouchScreenInterface::release_stick(int64_t index) {
    if (left_stick_finger == index) {
        displacement_left_direction = Vector2();
        left_stick_finger.reset();
    }
    if (right_stick_finger == index) {
        displacement_right_direction = Vector2();
        right_stick_finger.reset();
    }
}

void TouchScreenInterface::on_input_event(const Ref<InputEvent>& event) {
    if (const auto* touch = Object::cast_to<InputEventScreenTouch>(event.ptr())) {
        const int64_t index = touch->get_index();
        MouseButtonProperties& entry = touches[index];
        // The half the finger leaves and the half it lands on both start without motion.
        clear_relative_direction(entry.is_left_side());
        entry.update_from(*touch).set_left_side(screen_size.x * 0.5f >= touch->get_position().x);
        clear_relative_direction(entry.is_left_side());
        // The stick this finger steered stops, and a new press walks nowhere
        // until its first drag; a stick another finger holds keeps its direction.
        release_stick(index);
        return;
    }
    if (const auto* drag = Object::cast_to<InputEventScreenDrag>(event.ptr())) {
        const auto found = touches.find(drag->get_index());
        if (found == touches.end()) {
            return;
        }
        const MouseButtonProperties& entry = found->second;
        const Vector2 displacement = (entry.get_original_click_position() - drag->get_position()).normalized();
        if (entry.is_left_side()) {
            relative_left_direction = drag->get_relative();
            displacement_left_direction = displacement;
            left_stick_finger = found->first;
        } else {
            relative_right_direction = drag->get_relative();
            displacement_right_direction = displacement;
            right_stick_finger = found->first;
        }
    }
}

void TouchScreenInterface::on_screen_size_changed() {
    if (Viewport* viewport = get_viewport()) {
        screen_size = viewport->get_visible_rect().size;
    }
}

void TouchScreenInterface::emit_simple_attack() { GDUtil::emit_signal(this, "simple_attack"); }

void TouchScreenInterface::emit_spin_attack() { GDUtil::emit_signal(this, "spin_attack"); }
