#include "default_theme.hpp"

#include <godot_cpp/classes/style_box_empty.hpp>
#include <godot_cpp/classes/style_box_flat.hpp>

namespace godot::internal {

namespace {

Ref<Theme>& default_theme_ref() {
    static auto* theme = new Ref<Theme>();
    return *theme;
}

Ref<StyleBox> flat_box(const Color& p_color, float p_margin) {
    Ref<StyleBoxFlat> box;
    box.instantiate();
    box->set_bg_color(p_color);
    box->set_content_margin_all(p_margin);
    return box;
}

Ref<StyleBox> empty_box() {
    Ref<StyleBoxEmpty> box;
    box.instantiate();
    return box;
}

void set_button_colors(Theme* p_theme, const char* p_type) {
    const Color font(0.875f, 0.875f, 0.875f, 1.0f);
    const Color bright(0.95f, 0.95f, 0.95f, 1.0f);
    p_theme->set_color("font_color", p_type, font);
    p_theme->set_color("font_pressed_color", p_type, Color(1, 1, 1, 1));
    p_theme->set_color("font_hover_color", p_type, bright);
    p_theme->set_color("font_focus_color", p_type, bright);
    p_theme->set_color("font_hover_pressed_color", p_type, Color(1, 1, 1, 1));
    p_theme->set_color("font_disabled_color", p_type, Color(0.875f, 0.875f, 0.875f, 0.5f));
    p_theme->set_color("font_outline_color", p_type, Color(1, 1, 1, 1));
    p_theme->set_constant("h_separation", p_type, 4);
    p_theme->set_constant("outline_size", p_type, 0);
    const Color normal(0.1f, 0.1f, 0.1f, 0.6f);
    p_theme->set_stylebox("normal", p_type, flat_box(normal, 4));
    p_theme->set_stylebox("hover", p_type, flat_box(Color(0.225f, 0.225f, 0.225f, 0.6f), 4));
    p_theme->set_stylebox("pressed", p_type, flat_box(Color(0, 0, 0, 0.6f), 4));
    p_theme->set_stylebox("disabled", p_type, flat_box(Color(0.1f, 0.1f, 0.1f, 0.3f), 4));
    p_theme->set_stylebox("focus", p_type, empty_box());
}

void fill(Theme* p_theme) {
    p_theme->set_default_font_size(FALLBACK_FONT_SIZE);

    p_theme->set_color("font_color", "Label", Color(1, 1, 1, 1));
    p_theme->set_color("font_shadow_color", "Label", Color(0, 0, 0, 0));
    p_theme->set_color("font_outline_color", "Label", Color(1, 1, 1, 1));
    p_theme->set_constant("line_spacing", "Label", 3);
    p_theme->set_constant("outline_size", "Label", 0);
    p_theme->set_constant("shadow_offset_x", "Label", 1);
    p_theme->set_constant("shadow_offset_y", "Label", 1);
    p_theme->set_stylebox("normal", "Label", empty_box());

    for (const char* type : {"Button", "CheckButton", "OptionButton"}) {
        set_button_colors(p_theme, type);
    }
    p_theme->set_color("font_color", "LineEdit", Color(0.875f, 0.875f, 0.875f, 1.0f));
    p_theme->set_color("font_placeholder_color", "LineEdit", Color(0.875f, 0.875f, 0.875f, 0.6f));
    p_theme->set_color("font_uneditable_color", "LineEdit", Color(0.875f, 0.875f, 0.875f, 0.5f));
    p_theme->set_color("caret_color", "LineEdit", Color(0.95f, 0.95f, 0.95f, 1.0f));
    p_theme->set_stylebox("normal", "LineEdit", flat_box(Color(0.1f, 0.1f, 0.1f, 0.6f), 4));
    p_theme->set_color("font_color", "ItemList", Color(0.65f, 0.65f, 0.65f, 1.0f));
    p_theme->set_color("font_selected_color", "ItemList", Color(1, 1, 1, 1));
    p_theme->set_color("font_hovered_color", "ItemList", Color(0.95f, 0.95f, 0.95f, 1.0f));
    p_theme->set_constant("h_separation", "ItemList", 4);
    p_theme->set_constant("v_separation", "ItemList", 2);
    p_theme->set_stylebox("panel", "ItemList", flat_box(Color(0.1f, 0.1f, 0.1f, 0.6f), 4));
    p_theme->set_color("font_color", "ProgressBar", Color(0.95f, 0.95f, 0.95f, 1.0f));

    for (const char* type : {"BoxContainer", "HBoxContainer", "VBoxContainer"}) {
        p_theme->set_constant("separation", type, 4);
    }
    p_theme->set_constant("h_separation", "GridContainer", 4);
    p_theme->set_constant("v_separation", "GridContainer", 4);
    for (const char* margin : {"margin_left", "margin_top", "margin_right", "margin_bottom"}) {
        p_theme->set_constant(margin, "MarginContainer", 0);
    }
    p_theme->set_stylebox("panel", "Panel", flat_box(Color(0.1f, 0.1f, 0.1f, 0.6f), 0));
    p_theme->set_stylebox("panel", "PanelContainer", flat_box(Color(0.1f, 0.1f, 0.1f, 0.6f), 0));
    p_theme->set_stylebox("panel", "ScrollContainer", empty_box());
    for (const char* type : {"ScrollBar", "VScrollBar", "HScrollBar"}) {
        p_theme->set_stylebox("scroll", type, flat_box(Color(0.1f, 0.1f, 0.1f, 0.6f), 4));
    }
}

} // namespace

Theme* default_theme() {
    Ref<Theme>& theme = default_theme_ref();
    if (theme.is_null()) {
        theme.instantiate();
        fill(theme.ptr());
    }
    return theme.ptr();
}

void release_default_theme() { default_theme_ref().unref(); }

} // namespace godot::internal
