#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void MissingNode::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_original_class", "name"), &MissingNode::set_original_class);
    ClassDB::bind_method(D_METHOD("get_original_class"), &MissingNode::get_original_class);
    ClassDB::bind_method(D_METHOD("set_recording_properties", "enable"), &MissingNode::set_recording_properties);
    ClassDB::bind_method(D_METHOD("is_recording_properties"), &MissingNode::is_recording_properties);
    ClassDB::add_property("MissingNode", PropertyInfo(Variant::STRING, "original_class"), "set_original_class",
                          "get_original_class");
    ClassDB::add_property("MissingNode", PropertyInfo(Variant::BOOL, "recording_properties"),
                          "set_recording_properties", "is_recording_properties");
}

} // namespace godot
