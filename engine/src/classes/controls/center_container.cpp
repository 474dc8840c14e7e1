/*
 * Places each visible child at its minimum size in the middle of the container, or, with
 * use_top_left, centred on the container's own origin. The minimum size is the largest child
 * minimum in each axis, or zero in top-left mode. The setter refreshes that minimum and queues a
 * sort, and skips both when the value is unchanged. Children overlap, since they all share one
 * centre.
 */
#include <godot_cpp/classes/center_container.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <algorithm>
#include <cmath>

namespace godot {

void CenterContainer::set_use_top_left(bool p_enable) {
    if (use_top_left == p_enable) {
        return;
    }
    use_top_left = p_enable;
    update_minimum_size();
    queue_sort();
}

// Centred on the top-left corner, the children reach outside the container: it needs no size of its own.
Vector2 CenterContainer::engine_minimum_size() const {
    if (use_top_left) {
        return Vector2();
    }
    Vector2 largest;
    for (Control* child : sortable_children()) {
        const Vector2 size = child->get_combined_minimum_size();
        largest = Vector2(std::max(largest.x, size.x), std::max(largest.y, size.y));
    }
    return largest;
}

void CenterContainer::sort_children() {
    for (Control* child : sortable_children()) {
        const Vector2 minimum = child->get_combined_minimum_size();
        // Top-left mode offsets by half the minimum, so a 40×20 child spans −20..20 and −10..10.
        // Otherwise the offset is floored, so a 101-wide container with a 20-wide child starts it
        // at 40.
        const Vector2 offset = use_top_left ? minimum * -0.5f
                                            : Vector2(std::floor((get_size().x - minimum.x) / 2),
                                                      std::floor((get_size().y - minimum.y) / 2));
        // The rect is exactly the child's minimum, so the fill and shrink flags leave it
        // unchanged.
        fit_child_in_rect(child, Rect2(offset, minimum));
    }
}

void CenterContainer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_use_top_left", "enable"), &CenterContainer::set_use_top_left);
    ClassDB::bind_method(D_METHOD("is_using_top_left"), &CenterContainer::is_using_top_left);
    ClassDB::add_property("CenterContainer", PropertyInfo(Variant::BOOL, "use_top_left"), "set_use_top_left",
                          "is_using_top_left");
}

} // namespace godot
