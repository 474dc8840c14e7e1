#include <godot_cpp/classes/input_event_from_window.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void InputEventFromWindow::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_window_id", "id"), &InputEventFromWindow::set_window_id);
    ClassDB::bind_method(D_METHOD("get_window_id"), &InputEventFromWindow::get_window_id);
    ClassDB::add_property("InputEventFromWindow", PropertyInfo(Variant::INT, "window_id"), "set_window_id",
                          "get_window_id");
}

} // namespace godot
