#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void Label::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Label::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Label::get_text);
    ClassDB::add_property("Label", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
}

} // namespace godot
