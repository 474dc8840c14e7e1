#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// The box drawn behind a control; the headless engine keeps the margins its content keeps clear.
class StyleBox : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(StyleBox, Resource)

public:
    // A negative content margin means the style's own margin (a flat box's border).
    void set_content_margin(Side p_margin, float p_offset);
    float get_content_margin(Side p_margin) const;
    void set_content_margin_all(float p_offset);
    // The content margin, or the style's own margin where the content margin is negative.
    float get_margin(Side p_margin) const;
    // The sum of the margins along each axis.
    Vector2 get_minimum_size() const;

protected:
    static void _bind_methods();
    virtual float style_margin(Side) const { return 0.0f; }

private:
    void set_content_margin_left(float p_offset) { set_content_margin(SIDE_LEFT, p_offset); }
    void set_content_margin_top(float p_offset) { set_content_margin(SIDE_TOP, p_offset); }
    void set_content_margin_right(float p_offset) { set_content_margin(SIDE_RIGHT, p_offset); }
    void set_content_margin_bottom(float p_offset) { set_content_margin(SIDE_BOTTOM, p_offset); }
    float get_content_margin_left() const { return content_margins[SIDE_LEFT]; }
    float get_content_margin_top() const { return content_margins[SIDE_TOP]; }
    float get_content_margin_right() const { return content_margins[SIDE_RIGHT]; }
    float get_content_margin_bottom() const { return content_margins[SIDE_BOTTOM]; }

    float content_margins[4] = {-1, -1, -1, -1};
};

} // namespace godot
