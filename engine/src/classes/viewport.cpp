#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "control_layout.hpp"
#include "headless_internal.hpp"

namespace godot {

void Viewport::push_input(const Ref<InputEvent>& p_event, bool) { internal::input_apply_event(p_event); }

void Viewport::set_size_internal(const Vector2& p_size) {
    if (p_size == size) {
        return;
    }
    size = p_size;
    emit_signal("size_changed");
    internal::ControlLayoutAccess::viewport_resized(this);
}

void Viewport::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_input_as_handled"), &Viewport::set_input_as_handled);
    ClassDB::bind_method(D_METHOD("is_input_handled"), &Viewport::is_input_handled);
    ClassDB::bind_method(D_METHOD("get_visible_rect"), &Viewport::get_visible_rect);
    ClassDB::bind_method(D_METHOD("get_camera_3d"), &Viewport::get_camera_3d);
    ClassDB::add_signal("Viewport", MethodInfo("size_changed"));
}

} // namespace godot
