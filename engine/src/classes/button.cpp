#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Button::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Button::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Button::get_text);
    ClassDB::add_property("Button", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
}

} // namespace godot
