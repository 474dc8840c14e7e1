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

// A control's canvas ends at the first parent that is no CanvasItem (a
// control under a Node3D is placed on the screen by its own position).
Vector2 Control::get_global_position() const {
    Vector2 global = position;
    for (const Node* n = get_parent(); n != nullptr && Object::cast_to<CanvasItem>(n) != nullptr; n = n->get_parent()) {
        if (const auto* c = Object::cast_to<Control>(n)) {
            global += c->get_position();
        }
    }
    return global;
}

void Control::set_global_position(const Vector2& p_position, bool p_keep_offsets) {
    const auto* parent = Object::cast_to<Control>(get_parent());
    set_position(parent != nullptr ? p_position - parent->get_global_position() : p_position, p_keep_offsets);
}

void Control::add_theme_color_override(const StringName& p_name, const Color& p_color) {
    theme_color_overrides[p_name] = p_color;
}

void Control::add_theme_font_size_override(const StringName& p_name, int32_t p_font_size) {
    theme_font_size_overrides[p_name] = p_font_size;
}

void Control::remove_theme_color_override(const StringName& p_name) { theme_color_overrides.erase(p_name); }

void Control::remove_theme_font_size_override(const StringName& p_name) { theme_font_size_overrides.erase(p_name); }

bool Control::has_theme_color_override(const StringName& p_name) const {
    return theme_color_overrides.count(p_name) != 0;
}

bool Control::has_theme_font_size_override(const StringName& p_name) const {
    return theme_font_size_overrides.count(p_name) != 0;
}

Color Control::get_theme_color(const StringName& p_name, const StringName&) const {
    const auto found = theme_color_overrides.find(p_name);
    return found != theme_color_overrides.end() ? found->second : Color(0, 0, 0, 1);
}

int32_t Control::get_theme_font_size(const StringName& p_name, const StringName&) const {
    const auto found = theme_font_size_overrides.find(p_name);
    return found != theme_font_size_overrides.end() ? found->second : 0;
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
    ClassDB::bind_method(D_METHOD("get_global_position"), &Control::get_global_position);
    ClassDB::bind_method(D_METHOD("set_global_position", "position", "keep_offsets"), &Control::set_global_position,
                         false);
    ClassDB::bind_method(D_METHOD("add_theme_color_override", "name", "color"), &Control::add_theme_color_override);
    ClassDB::bind_method(D_METHOD("add_theme_font_size_override", "name", "font_size"),
                         &Control::add_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("remove_theme_color_override", "name"), &Control::remove_theme_color_override);
    ClassDB::bind_method(D_METHOD("remove_theme_font_size_override", "name"),
                         &Control::remove_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("has_theme_color_override", "name"), &Control::has_theme_color_override);
    ClassDB::bind_method(D_METHOD("has_theme_font_size_override", "name"), &Control::has_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("get_theme_color", "name", "theme_type"), &Control::get_theme_color, StringName());
    ClassDB::bind_method(D_METHOD("get_theme_font_size", "name", "theme_type"), &Control::get_theme_font_size,
                         StringName());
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
