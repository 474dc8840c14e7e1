/*
 * Insets every visible child by the theme's four margin constants. The minimum size is the largest
 * child minimum plus the left-and-right and top-and-bottom margin sums, and sorting gives every
 * child the same inner rectangle.
 */
#include <godot_cpp/classes/margin_container.hpp>

#include <algorithm>

namespace godot {

Vector2 MarginContainer::engine_minimum_size() const {
    Vector2 largest;
    for (Control* child : sortable_children()) {
        const Vector2 size = child->get_combined_minimum_size();
        largest = Vector2(std::max(largest.x, size.x), std::max(largest.y, size.y));
    }
    const auto margin = [this](const char* p_name) { return static_cast<float>(get_theme_constant(p_name)); };
    return largest +
           Vector2(margin("margin_left") + margin("margin_right"), margin("margin_top") + margin("margin_bottom"));
}

void MarginContainer::sort_children() {
    const auto margin = [this](const char* p_name) { return static_cast<float>(get_theme_constant(p_name)); };
    const float left = margin("margin_left");
    const float top = margin("margin_top");
    // For example, size 200×100 with margins of 10 on every side gives a 180×80 area at (10, 10).
    // Each child gets that same rect, so children overlap.
    const Vector2 inner = get_size() - Vector2(left + margin("margin_right"), top + margin("margin_bottom"));
    for (Control* child : sortable_children()) {
        fit_child_in_rect(child, Rect2(Vector2(left, top), inner));
    }
}

void MarginContainer::_bind_methods() {}

} // namespace godot
