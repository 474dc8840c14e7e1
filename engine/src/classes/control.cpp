#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/h_slider.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/classes/progress_bar.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/classes/texture_button.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

namespace godot {

Control::~Control() { internal::gui_control_removed(this); }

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

// ---- input and focus

void Control::set_focus_mode(FocusMode p_mode) {
    focus_mode = p_mode;
    if (p_mode == FOCUS_NONE && has_focus()) {
        release_focus();
    }
}

void Control::grab_focus() {
    ERR_FAIL_COND(!is_inside_tree());
    ERR_FAIL_COND_MSG(focus_mode == FOCUS_NONE,
                      "This control can't grab focus. Use set_focus_mode() and set_mouse_filter() to allow a control "
                      "to get focus.");
    take_focus(false);
}

void Control::take_focus(bool p_by_click) {
    internal::GuiState& gui = internal::gui_state();
    ObjectID self(get_instance_id());
    if (gui.focus_owner == self) {
        return;
    }
    if (Control* previous = internal::gui_focus_owner()) {
        previous->release_focus();
        if (internal::object_db_get(self) != this || !is_inside_tree()) {
            return; // a handler of focus_exited freed or removed this control
        }
    }
    gui.focus_owner = self;
    _internal_focus_entered(p_by_click);
    emit_signal("focus_entered");
    if (Viewport* viewport = get_viewport(); viewport != nullptr && internal::object_db_get(self) == this) {
        viewport->emit_signal("gui_focus_changed", this);
    }
}

void Control::release_focus() {
    internal::GuiState& gui = internal::gui_state();
    if (gui.focus_owner != ObjectID(get_instance_id())) {
        return;
    }
    gui.focus_owner = ObjectID();
    _internal_focus_exited();
    emit_signal("focus_exited");
}

bool Control::has_focus() const { return internal::gui_state().focus_owner == ObjectID(get_instance_id()); }

void Control::accept_event() {
    if (Viewport* viewport = get_viewport()) {
        viewport->set_input_as_handled();
    }
}

void Control::_gui_input(const Ref<InputEvent>&) {}

void Control::_internal_exit_tree() { internal::gui_control_removed(this); }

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
    ClassDB::bind_method(D_METHOD("accept_event"), &Control::accept_event);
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

// CanvasItem, Control and the controls, bases first; the popups after Window (a core class).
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
    ClassDB::register_class<TextureButton>();
    ClassDB::register_class<OptionButton>();
    ClassDB::register_class<LineEdit>();
    ClassDB::register_class<ItemList>();
    ClassDB::register_class<Popup>();
    ClassDB::register_class<PopupMenu>();
});
} // namespace

} // namespace godot
