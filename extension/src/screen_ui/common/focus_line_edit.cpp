#include "screen_ui/common/focus_line_edit.hpp"

#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/vector2.hpp>

using namespace godot;

void FocusLineEdit::_bind_methods() {
    GDBind::method<&FocusLineEdit::on_focus_entered>();
    GDBind::method<&FocusLineEdit::on_focus_exited>();
    ClassDB::add_signal(get_class_static(),
                        MethodInfo("signal_is_focus_typing", PropertyInfo(Variant::BOOL, "is_focused")));
}

void FocusLineEdit::_ready() {
    set_process(false);
    set_process_input(true);
    set_physics_process(false);
    GDUtil::connect(this, "focus_entered", GDBind::callable<&FocusLineEdit::on_focus_entered>(this), 0);
    GDUtil::connect(this, "focus_exited", GDBind::callable<&FocusLineEdit::on_focus_exited>(this), 0);
}

void FocusLineEdit::_input(const Ref<InputEvent>& event) {
    const auto* touch = Object::cast_to<InputEventScreenTouch>(event.ptr());
    if (touch == nullptr || !touch->is_pressed()) {
        return;
    }
    const Vector2 at = touch->get_position();
    const Rect2 rect = get_global_rect();
    const bool inside = at.x >= rect.position.x && at.y >= rect.position.y && at.x < rect.position.x + rect.size.x &&
                        at.y < rect.position.y + rect.size.y;
    if (inside) {
        GDUtil::emit_signal(this, "signal_is_focus_typing", true);
        return;
    }
    GDUtil::emit_signal(this, "signal_is_focus_typing", false);
    release_focus();
}

void FocusLineEdit::on_focus_entered() { GDUtil::emit_signal(this, "signal_is_focus_typing", true); }

void FocusLineEdit::on_focus_exited() { GDUtil::emit_signal(this, "signal_is_focus_typing", false); }
