#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Window::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_title", "title"), &Window::set_title);
    ClassDB::bind_method(D_METHOD("get_title"), &Window::get_title);
    ClassDB::add_property("Window", PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
}

} // namespace godot
