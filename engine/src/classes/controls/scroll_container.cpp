/*
 * Shows its visible children through a scrollable view inside the "panel" style box, using a
 * horizontal and a vertical bar it creates as internal children. The bars' values are the scroll
 * offsets. sort_children shows each bar as its mode and the content size require, sets its range
 * and page, puts it along an edge, and shifts every child back by the offsets. Children all start
 * at one origin at their minimum size, and are stretched to the visible area where scrolling is
 * disabled or they expand. The mode setters refresh the minimum size and queue a sort.
 */
#include <godot_cpp/classes/h_scroll_bar.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "control_layout.hpp"

#include <algorithm>
#include <cmath>

namespace godot {

// Both bars exist from construction onward, so every method below uses h_scroll and v_scroll
// without checking them. They are added at the back of the internal children.
ScrollContainer::ScrollContainer() {
    h_scroll = memnew(HScrollBar);
    h_scroll->set_name("_h_scroll");
    add_child(h_scroll, false, INTERNAL_MODE_BACK);
    v_scroll = memnew(VScrollBar);
    v_scroll->set_name("_v_scroll");
    add_child(v_scroll, false, INTERNAL_MODE_BACK);
}

void ScrollContainer::set_h_scroll(int32_t p_value) { h_scroll->set_value(p_value); }

// The bar holds a floating value, which is truncated toward zero: 12.9 reads as 12.
int32_t ScrollContainer::get_h_scroll() const { return static_cast<int32_t>(h_scroll->get_value()); }

void ScrollContainer::set_v_scroll(int32_t p_value) { v_scroll->set_value(p_value); }

int32_t ScrollContainer::get_v_scroll() const { return static_cast<int32_t>(v_scroll->get_value()); }

void ScrollContainer::set_horizontal_scroll_mode(ScrollMode p_mode) {
    // Setting the mode it already has does nothing, which avoids a needless relayout.
    if (horizontal_scroll_mode == p_mode) {
        return;
    }
    horizontal_scroll_mode = p_mode;
    update_minimum_size();
    queue_sort();
}

void ScrollContainer::set_vertical_scroll_mode(ScrollMode p_mode) {
    if (vertical_scroll_mode == p_mode) {
        return;
    }
    vertical_scroll_mode = p_mode;
    update_minimum_size();
    queue_sort();
}

// All children share one origin, so the content extent is the largest minimum in each axis, not a
// sum.
Vector2 ScrollContainer::largest_content_minimum_size() const {
    Vector2 largest;
    for (Control* child : sortable_children()) {
        const Vector2 size = child->get_combined_minimum_size();
        largest = Vector2(std::max(largest.x, size.x), std::max(largest.y, size.y));
    }
    return largest;
}

// For example, size 200×100 with a panel style of margins 5 all round gives a 190×90 view at (5,
// 5). Without a style, the view is the whole container.
Rect2 ScrollContainer::view_rect() const {
    Ref<StyleBox> style = get_theme_stylebox("panel");
    if (style.is_null()) {
        return Rect2(Vector2(), get_size());
    }
    return Rect2(Vector2(style->get_margin(SIDE_LEFT), style->get_margin(SIDE_TOP)),
                 get_size() - style->get_minimum_size());
}

// A direction that cannot scroll needs its content's size; a bar that shows needs its own.
Vector2 ScrollContainer::engine_minimum_size() const {
    // The view comes from the current size, so an AUTO bar adds to the minimum only once the
    // content already exceeds the view. A direction that can scroll adds nothing but its bar.
    const Vector2 largest = largest_content_minimum_size();
    const Vector2 view = view_rect().size;
    Vector2 minimum;
    if (horizontal_scroll_mode == SCROLL_MODE_DISABLED) {
        minimum.x = largest.x;
    }
    if (vertical_scroll_mode == SCROLL_MODE_DISABLED) {
        minimum.y = largest.y;
    }
    const bool h_shows = horizontal_scroll_mode == SCROLL_MODE_SHOW_ALWAYS ||
                         (horizontal_scroll_mode == SCROLL_MODE_AUTO && largest.x > view.x);
    const bool v_shows = vertical_scroll_mode == SCROLL_MODE_SHOW_ALWAYS ||
                         (vertical_scroll_mode == SCROLL_MODE_AUTO && largest.y > view.y);
    if (h_shows) {
        minimum.y += h_scroll->get_combined_minimum_size().y;
    }
    if (v_shows) {
        minimum.x += v_scroll->get_combined_minimum_size().x;
    }
    // The panel style box's minimum size goes on top, so the view keeps its room inside the
    // margins.
    Ref<StyleBox> style = get_theme_stylebox("panel");
    return style.is_valid() ? minimum + style->get_minimum_size() : minimum;
}

void ScrollContainer::sort_children() {
    const Vector2 largest = largest_content_minimum_size();
    const Rect2 view = view_rect();
    const Vector2 h_min = h_scroll->get_combined_minimum_size();
    const Vector2 v_min = v_scroll->get_combined_minimum_size();

    // The bars: shown as their modes say, ranging over the content with the view as their page.
    const bool h_shows = horizontal_scroll_mode == SCROLL_MODE_SHOW_ALWAYS ||
                         (horizontal_scroll_mode == SCROLL_MODE_AUTO && largest.x > view.size.x);
    // For example, with a 200×100 view, 300×80 content and both modes AUTO, only the horizontal
    // bar shows, because 80 fits in 100. The vertical page is then 100 minus the horizontal bar's
    // thickness.
    const bool v_shows = vertical_scroll_mode == SCROLL_MODE_SHOW_ALWAYS ||
                         (vertical_scroll_mode == SCROLL_MODE_AUTO && largest.y > view.size.y);
    h_scroll->set_visible(h_shows);
    v_scroll->set_visible(v_shows);
    // max is the content extent and page is the visible length, less the other bar's thickness
    // when that bar shows.
    h_scroll->set_max(largest.x);
    h_scroll->set_page(v_shows ? view.size.x - v_min.x : view.size.x);
    v_scroll->set_max(largest.y);
    v_scroll->set_page(h_shows ? view.size.y - h_min.y : view.size.y);
    const Vector2 size = get_size();
    // The bars sit against the container's outer edges, not the view's. When both show, the
    // horizontal bar stops short of the vertical one so they don't overlap in the corner.
    internal::ControlLayoutAccess::set_rect(h_scroll,
                                            Rect2(0, size.y - h_min.y, size.x - (v_shows ? v_min.x : 0), h_min.y));
    internal::ControlLayoutAccess::set_rect(v_scroll,
                                            Rect2(size.x - v_min.x, 0, v_min.x, size.y - (h_shows ? h_min.y : 0)));

    // The content, moved back by the scroll values.
    Vector2 content_area = view.size;
    // content_area is the view minus the thickness of each bar that shows; it is what a stretched
    // child fills.
    if (h_shows) {
        content_area.y -= h_min.y;
    }
    if (v_shows) {
        content_area.x -= v_min.x;
    }
    const Vector2 scroll(static_cast<float>(get_h_scroll()), static_cast<float>(get_v_scroll()));
    for (Control* child : sortable_children()) {
        const Vector2 minimum = child->get_combined_minimum_size();
        // Every child starts at the view's origin moved back by the scroll offsets, so a
        // horizontal scroll of 50 puts its left edge 50 pixels left of the view.
        Rect2 rect(view.position - scroll, minimum);
        // Disabled scrolling or SIZE_EXPAND widens the child to the visible area but never below
        // its minimum: visible 200 with minimum 150 gives 200, while minimum 250 stays 250.
        if (horizontal_scroll_mode == SCROLL_MODE_DISABLED || (child->get_h_size_flags() & SIZE_EXPAND) != 0) {
            rect.size.x = std::max(content_area.x, minimum.x);
        }
        if (vertical_scroll_mode == SCROLL_MODE_DISABLED || (child->get_v_size_flags() & SIZE_EXPAND) != 0) {
            rect.size.y = std::max(content_area.y, minimum.y);
        }
        fit_child_in_rect(child, rect);
    }
}

// The script-facing names differ from the C++ accessors: scroll_horizontal and scroll_vertical go
// through set_h_scroll/get_h_scroll and set_v_scroll/get_v_scroll. The scroll_started and
// scroll_ended signals are declared here.
void ScrollContainer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_h_scroll", "value"), &ScrollContainer::set_h_scroll);
    ClassDB::bind_method(D_METHOD("get_h_scroll"), &ScrollContainer::get_h_scroll);
    ClassDB::bind_method(D_METHOD("set_v_scroll", "value"), &ScrollContainer::set_v_scroll);
    ClassDB::bind_method(D_METHOD("get_v_scroll"), &ScrollContainer::get_v_scroll);
    ClassDB::bind_method(D_METHOD("set_horizontal_scroll_mode", "enable"),
                         &ScrollContainer::set_horizontal_scroll_mode);
    ClassDB::bind_method(D_METHOD("get_horizontal_scroll_mode"), &ScrollContainer::get_horizontal_scroll_mode);
    ClassDB::bind_method(D_METHOD("set_vertical_scroll_mode", "enable"), &ScrollContainer::set_vertical_scroll_mode);
    ClassDB::bind_method(D_METHOD("get_vertical_scroll_mode"), &ScrollContainer::get_vertical_scroll_mode);
    ClassDB::bind_method(D_METHOD("set_follow_focus", "enabled"), &ScrollContainer::set_follow_focus);
    ClassDB::bind_method(D_METHOD("is_following_focus"), &ScrollContainer::is_following_focus);
    ClassDB::bind_method(D_METHOD("get_h_scroll_bar"), &ScrollContainer::get_h_scroll_bar);
    ClassDB::bind_method(D_METHOD("get_v_scroll_bar"), &ScrollContainer::get_v_scroll_bar);
    ClassDB::add_property("ScrollContainer", PropertyInfo(Variant::BOOL, "follow_focus"), "set_follow_focus",
                          "is_following_focus");
    ClassDB::add_property("ScrollContainer", PropertyInfo(Variant::INT, "scroll_horizontal"), "set_h_scroll",
                          "get_h_scroll");
    ClassDB::add_property("ScrollContainer", PropertyInfo(Variant::INT, "scroll_vertical"), "set_v_scroll",
                          "get_v_scroll");
    ClassDB::add_property("ScrollContainer", PropertyInfo(Variant::INT, "horizontal_scroll_mode"),
                          "set_horizontal_scroll_mode", "get_horizontal_scroll_mode");
    ClassDB::add_property("ScrollContainer", PropertyInfo(Variant::INT, "vertical_scroll_mode"),
                          "set_vertical_scroll_mode", "get_vertical_scroll_mode");
    ClassDB::add_signal("ScrollContainer", MethodInfo("scroll_started"));
    ClassDB::add_signal("ScrollContainer", MethodInfo("scroll_ended"));
}

} // namespace godot
