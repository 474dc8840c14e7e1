#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "control_layout.hpp"
#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

namespace godot {

// The event goes through the whole pipeline at once, as the engine's push_input.
void Viewport::push_input(const Ref<InputEvent>& p_event, bool) { internal::dispatch_input_event(p_event); }

Control* Viewport::gui_get_focus_owner() const { return internal::gui_focus_owner(); }

void Viewport::gui_release_focus() {
    if (Control* owner = internal::gui_focus_owner()) {
        owner->release_focus();
    }
}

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
    ClassDB::bind_method(D_METHOD("gui_get_focus_owner"), &Viewport::gui_get_focus_owner);
    ClassDB::bind_method(D_METHOD("gui_release_focus"), &Viewport::gui_release_focus);
    ClassDB::add_signal("Viewport", MethodInfo("size_changed"));
    ClassDB::add_signal("Viewport", MethodInfo("gui_focus_changed", PropertyInfo(Variant::OBJECT, "node")));
}

} // namespace godot
