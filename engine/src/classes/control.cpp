#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/h_slider.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/progress_bar.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

#include <numbers>

namespace godot {

namespace {
// The one control that holds the keyboard focus.
ObjectID focus_owner;
} // namespace

Control::~Control() {
    if (focus_owner == ObjectID(get_instance_id())) {
        focus_owner = ObjectID();
    }
}

void Control::set_position(const Vector2& p_position, bool) { position = p_position; }

void Control::set_size(const Vector2& p_size, bool) {
    Vector2 new_size(std::max(p_size.x, custom_minimum_size.x), std::max(p_size.y, custom_minimum_size.y));
    if (new_size == size) {
        return;
    }
    size = new_size;
    emit_signal("resized");
}

void Control::set_rotation_degrees(float p_degrees) { rotation = p_degrees * std::numbers::pi_v<float> / 180.0f; }

float Control::get_rotation_degrees() const { return rotation * 180.0f / std::numbers::pi_v<float>; }

Vector2 Control::get_global_position() const {
    Vector2 global = position;
    for (const Node* n = get_parent(); n != nullptr; n = n->get_parent()) {
        if (const auto* c = Object::cast_to<Control>(n)) {
            global += c->get_position();
        }
    }
    return global;
}

void Control::grab_focus() {
    if (focus_mode == FOCUS_NONE || !is_inside_tree()) {
        return;
    }
    ObjectID self(get_instance_id());
    if (focus_owner == self) {
        return;
    }
    if (auto* previous = Object::cast_to<Control>(internal::object_db_get(focus_owner))) {
        focus_owner = ObjectID();
        previous->emit_signal("focus_exited");
    }
    focus_owner = self;
    emit_signal("focus_entered");
}

void Control::release_focus() {
    if (focus_owner != ObjectID(get_instance_id())) {
        return;
    }
    focus_owner = ObjectID();
    emit_signal("focus_exited");
}

bool Control::has_focus() const { return focus_owner == ObjectID(get_instance_id()); }

void Control::_internal_exit_tree() { release_focus(); }

void Control::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_position", "position", "keep_offsets"), &Control::set_position, false);
    ClassDB::bind_method(D_METHOD("get_position"), &Control::get_position);
    ClassDB::bind_method(D_METHOD("set_size", "size", "keep_offsets"), &Control::set_size, false);
    ClassDB::bind_method(D_METHOD("get_size"), &Control::get_size);
    ClassDB::bind_method(D_METHOD("set_rotation", "radians"), &Control::set_rotation);
    ClassDB::bind_method(D_METHOD("get_rotation"), &Control::get_rotation);
    ClassDB::bind_method(D_METHOD("set_rotation_degrees", "degrees"), &Control::set_rotation_degrees);
    ClassDB::bind_method(D_METHOD("get_rotation_degrees"), &Control::get_rotation_degrees);
    ClassDB::bind_method(D_METHOD("set_custom_minimum_size", "size"), &Control::set_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("get_custom_minimum_size"), &Control::get_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("set_focus_mode", "mode"), &Control::set_focus_mode);
    ClassDB::bind_method(D_METHOD("get_focus_mode"), &Control::get_focus_mode);
    ClassDB::bind_method(D_METHOD("set_mouse_filter", "filter"), &Control::set_mouse_filter);
    ClassDB::bind_method(D_METHOD("get_mouse_filter"), &Control::get_mouse_filter);
    ClassDB::bind_method(D_METHOD("set_tooltip_text", "hint"), &Control::set_tooltip_text);
    ClassDB::bind_method(D_METHOD("get_tooltip_text"), &Control::get_tooltip_text);
    ClassDB::bind_method(D_METHOD("grab_focus"), &Control::grab_focus);
    ClassDB::bind_method(D_METHOD("release_focus"), &Control::release_focus);
    ClassDB::bind_method(D_METHOD("has_focus"), &Control::has_focus);
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "rotation"), "set_rotation", "get_rotation");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "custom_minimum_size"), "set_custom_minimum_size",
                          "get_custom_minimum_size");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "focus_mode"), "set_focus_mode", "get_focus_mode");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "mouse_filter"), "set_mouse_filter",
                          "get_mouse_filter");
    ClassDB::add_property("Control", PropertyInfo(Variant::STRING, "tooltip_text"), "set_tooltip_text",
                          "get_tooltip_text");
    ClassDB::add_signal("Control", MethodInfo("resized"));
    ClassDB::add_signal("Control", MethodInfo("focus_entered"));
    ClassDB::add_signal("Control", MethodInfo("focus_exited"));
    ClassDB::add_signal("Control", MethodInfo("gui_input", PropertyInfo(Variant::OBJECT, "event")));
    ClassDB::add_signal("Control", MethodInfo("mouse_entered"));
    ClassDB::add_signal("Control", MethodInfo("mouse_exited"));
}

// CanvasItem, Control and the controls, bases first.
namespace {
const internal::EngineClassRegistrar registrar([] {
    ClassDB::register_class<CanvasItem>(true);
    ClassDB::register_class<Control>();
    ClassDB::register_class<Label>();
    ClassDB::register_class<Range>();
    ClassDB::register_abstract_class<Slider>();
    ClassDB::register_class<HSlider>();
    ClassDB::register_class<ProgressBar>();
    ClassDB::register_abstract_class<BaseButton>();
    ClassDB::register_class<Button>();
    ClassDB::register_class<CheckButton>();
});
} // namespace

} // namespace godot
