#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <godot_cpp/classes/scene_tree.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

namespace godot {

void Window::set_visible(bool p_visible) {
    if (visible == p_visible) {
        return;
    }
    visible = p_visible;
    // Windows other than the root are popups drawn above it.
    SceneTree* tree = internal::runtime().tree;
    if (tree == nullptr || tree->get_root() != this) {
        internal::gui_popup_visibility_changed(this, visible);
    }
    const ObjectID self(get_instance_id());
    _internal_visibility_changed();
    if (internal::object_db_get(self) == this) {
        emit_signal("visibility_changed");
    }
}

void Window::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_visible", "visible"), &Window::set_visible);
    ClassDB::bind_method(D_METHOD("is_visible"), &Window::is_visible);
    ClassDB::bind_method(D_METHOD("show"), &Window::show);
    ClassDB::bind_method(D_METHOD("hide"), &Window::hide);
    ClassDB::add_property("Window", PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_signal("Window", MethodInfo("visibility_changed"));
    ClassDB::bind_method(D_METHOD("set_title", "title"), &Window::set_title);
    ClassDB::bind_method(D_METHOD("get_title"), &Window::get_title);
    ClassDB::add_property("Window", PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
}

} // namespace godot
