#include "control/primary_combat_button.hpp"

#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>

using namespace godot;

namespace {
constexpr float CHARGE_STEP = 0.01f;
constexpr float FULL_CHARGE = 1.0f;
// The single-precision value just below 0.1.
constexpr float VISIBLE_FROM = 0.099999994f;
} // namespace

void PrimaryCombatButton::_bind_methods() {
    GDBind::method<&PrimaryCombatButton::on_input_event>("event");
    ClassDB::add_signal(get_class_static(), MethodInfo("simple_attack"));
    ClassDB::add_signal(get_class_static(), MethodInfo("spin_attack"));
}

void PrimaryCombatButton::_ready() {
    set_process(true);
    set_physics_process(false);
    set_process_input(false);
    outer_circle = get_node<Sprite2D>("OuterCircle");
    if (outer_circle != nullptr) {
        inner_circle = outer_circle->get_node<Sprite2D>("InnerCircle");
    }
    connect(StringName("gui_input"), GDBind::callable<&PrimaryCombatButton::on_input_event>(this), 0);
}

void PrimaryCombatButton::on_input_event(const Ref<InputEvent>& event) {
    const auto* touch = Object::cast_to<InputEventScreenTouch>(event.ptr());
    if (touch == nullptr) {
        return;
    }
    if (touch->is_pressed()) {
        charging = true;
        spin_attack_fired = false;
        return;
    }
    if (!spin_attack_fired && charging) {
        GDUtil::emit_signal(this, "simple_attack");
        charging = false;
    }
}

void PrimaryCombatButton::_process(double) {
    if (inner_circle == nullptr) {
        return;
    }
    static const Vector2 newScale(0, 0);
    const Vector2 scale = inner_circle->get_scale();
    if (charging) {
        if (scale.x >= FULL_CHARGE) {
            inner_circle->set_scale(newScale);
            charging = false;
            spin_attack_fired = true;
            GDUtil::emit_signal(this, "spin_attack");
        } else {
            inner_circle->set_scale(Vector2(scale.x + CHARGE_STEP, scale.y + CHARGE_STEP));
        }
    } else if (scale.x > 0) {
        inner_circle->set_scale(Vector2(scale.x - CHARGE_STEP, scale.y - CHARGE_STEP));
    }
    inner_circle->set_visible(scale.x >= VISIBLE_FROM);
}
