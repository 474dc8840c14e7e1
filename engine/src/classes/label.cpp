#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "text_metrics.hpp"

namespace godot {

// A label lets the pointer through to what lies under it and keeps its own height in a row, as the engine's does.
Label::Label() {
    set_mouse_filter(MOUSE_FILTER_IGNORE);
    set_v_size_flags(SIZE_SHRINK_CENTER);
}

void Label::set_text(const String& p_text) {
    if (text == p_text) {
        return;
    }
    text = p_text;
    update_minimum_size();
}

// The text in the stand-in font at the theme's "font_size", inside the "normal" style box's margins.
Vector2 Label::engine_minimum_size() const {
    Vector2 minimum = internal::text_size(text, get_theme_font_size("font_size"));
    Ref<StyleBox> style = get_theme_stylebox("normal");
    if (style.is_valid()) {
        minimum += style->get_minimum_size();
    }
    return minimum;
}

void Label::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Label::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Label::get_text);
    ClassDB::bind_method(D_METHOD("set_horizontal_alignment", "alignment"), &Label::set_horizontal_alignment);
    ClassDB::bind_method(D_METHOD("get_horizontal_alignment"), &Label::get_horizontal_alignment);
    ClassDB::bind_method(D_METHOD("set_vertical_alignment", "alignment"), &Label::set_vertical_alignment);
    ClassDB::bind_method(D_METHOD("get_vertical_alignment"), &Label::get_vertical_alignment);
    ClassDB::bind_method(D_METHOD("set_autowrap_mode", "autowrap_mode"), &Label::set_autowrap_mode);
    ClassDB::bind_method(D_METHOD("get_autowrap_mode"), &Label::get_autowrap_mode);
    ClassDB::add_property("Label", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ClassDB::add_property("Label", PropertyInfo(Variant::INT, "horizontal_alignment"), "set_horizontal_alignment",
                          "get_horizontal_alignment");
    ClassDB::add_property("Label", PropertyInfo(Variant::INT, "vertical_alignment"), "set_vertical_alignment",
                          "get_vertical_alignment");
    ClassDB::add_property("Label", PropertyInfo(Variant::INT, "autowrap_mode"), "set_autowrap_mode",
                          "get_autowrap_mode");
}

} // namespace godot
