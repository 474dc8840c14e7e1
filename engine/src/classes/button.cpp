#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "text_metrics.hpp"

namespace godot {

void Button::set_text(const String& p_text) {
    if (text == p_text) {
        return;
    }
    text = p_text;
    update_minimum_size();
}

// ---- layout

// The text in the stand-in font at the theme's "font_size", inside the "normal" style box's content margins.
Vector2 Button::engine_minimum_size() const {
    Vector2 minimum = internal::text_size(text, get_theme_font_size("font_size"));
    Ref<StyleBox> style = get_theme_stylebox("normal");
    if (style.is_valid()) {
        minimum += style->get_minimum_size();
    }
    return minimum;
}

void Button::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Button::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Button::get_text);
    ClassDB::add_property("Button", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
}

} // namespace godot
