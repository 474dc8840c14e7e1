#pragma once

#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

// A filled box with borders; its border widths are its own margins.
class StyleBoxFlat : public StyleBox {
    GODOT_STANDIN_ENGINE_CLASS(StyleBoxFlat, StyleBox)

public:
    void set_bg_color(const Color& p_color) { bg_color = p_color; }
    Color get_bg_color() const { return bg_color; }
    void set_border_color(const Color& p_color) { border_color = p_color; }
    Color get_border_color() const { return border_color; }
    void set_border_width(Side p_margin, int32_t p_width);
    int32_t get_border_width(Side p_margin) const { return border_widths[p_margin]; }
    void set_border_width_all(int32_t p_width);

protected:
    static void _bind_methods();
    float style_margin(Side p_margin) const override { return static_cast<float>(border_widths[p_margin]); }

private:
    void set_border_width_left(int32_t p_width) { set_border_width(SIDE_LEFT, p_width); }
    void set_border_width_top(int32_t p_width) { set_border_width(SIDE_TOP, p_width); }
    void set_border_width_right(int32_t p_width) { set_border_width(SIDE_RIGHT, p_width); }
    void set_border_width_bottom(int32_t p_width) { set_border_width(SIDE_BOTTOM, p_width); }
    int32_t get_border_width_left() const { return border_widths[SIDE_LEFT]; }
    int32_t get_border_width_top() const { return border_widths[SIDE_TOP]; }
    int32_t get_border_width_right() const { return border_widths[SIDE_RIGHT]; }
    int32_t get_border_width_bottom() const { return border_widths[SIDE_BOTTOM]; }

    Color bg_color = Color(0.6f, 0.6f, 0.6f, 1.0f);
    Color border_color = Color(0.8f, 0.8f, 0.8f, 1.0f);
    int32_t border_widths[4] = {0, 0, 0, 0};
};

} // namespace godot
