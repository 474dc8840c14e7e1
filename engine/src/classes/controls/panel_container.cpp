/*
 * Places every visible child in the area inside the theme's "panel" style box. Its own minimum is
 * the largest child minimum plus the style box's minimum size. Without a style box, children get
 * the whole container and the minimum is just the largest child's.
 */
#include <godot_cpp/classes/panel_container.hpp>
#include <godot_cpp/classes/style_box.hpp>

#include <algorithm>

namespace godot {

Vector2 PanelContainer::engine_minimum_size() const {
    Vector2 largest;
    for (Control* child : sortable_children()) {
        const Vector2 size = child->get_combined_minimum_size();
        largest = Vector2(std::max(largest.x, size.x), std::max(largest.y, size.y));
    }
    Ref<StyleBox> style = get_theme_stylebox("panel");
    return style.is_valid() ? largest + style->get_minimum_size() : largest;
}

void PanelContainer::sort_children() {
    Rect2 inner(Vector2(), get_size());
    Ref<StyleBox> style = get_theme_stylebox("panel");
    if (style.is_valid()) {
        // The left and top margins set the origin, and the style box's minimum size shrinks the
        // area, so children sit within its margins.
        inner.position = Vector2(style->get_margin(SIDE_LEFT), style->get_margin(SIDE_TOP));
        inner.size -= style->get_minimum_size();
    }
    for (Control* child : sortable_children()) {
        fit_child_in_rect(child, inner);
    }
}

void PanelContainer::_bind_methods() {}

} // namespace godot
