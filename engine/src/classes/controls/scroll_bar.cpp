/*
 * Gives scroll bars a minimum size taken from the theme's "scroll" style box. A changed value
 * makes the parent ScrollContainer sort again, and the class exposes custom_step and the scrolling
 * signal.
 */
#include <godot_cpp/classes/scroll_bar.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

// The margins of the theme's "scroll" style box.
Vector2 ScrollBar::engine_minimum_size() const {
    Ref<StyleBox> style = get_theme_stylebox("scroll");
    return style.is_valid() ? style->get_minimum_size() : Vector2();
}

// Other parents ignore the change. The parent's queue_sort merges repeated changes into one
// deferred sort, which re-reads the scroll values and moves the content.
void ScrollBar::_value_changed(double) {
    if (auto* container = Object::cast_to<ScrollContainer>(get_parent())) {
        container->queue_sort();
    }
}

void ScrollBar::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_custom_step", "step"), &ScrollBar::set_custom_step);
    ClassDB::bind_method(D_METHOD("get_custom_step"), &ScrollBar::get_custom_step);
    ClassDB::add_property("ScrollBar", PropertyInfo(Variant::FLOAT, "custom_step"), "set_custom_step",
                          "get_custom_step");
    ClassDB::add_signal("ScrollBar", MethodInfo("scrolling"));
}

} // namespace godot
