#pragma once
// Shared by the layout tests: rects as text, so a failing case shows both rects whole.

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/rect2.hpp>

#include <headless/runtime.hpp>

#include <sstream>
#include <string>

inline std::string rect_text(const godot::Rect2& p_rect) {
    std::ostringstream text;
    text << "(" << p_rect.position.x << ", " << p_rect.position.y << ", " << p_rect.size.x << ", " << p_rect.size.y
         << ")";
    return text.str();
}

inline std::string rect_text(float p_x, float p_y, float p_width, float p_height) {
    return rect_text(godot::Rect2(p_x, p_y, p_width, p_height));
}

// A control at the top-left of the root with the given size: the parent the layout tests fill.
inline godot::Control* make_area(const godot::Vector2& p_size) {
    auto* area = memnew(godot::Control);
    area->set_name("Area");
    headless::root()->add_child(area);
    area->set_size(p_size);
    return area;
}
