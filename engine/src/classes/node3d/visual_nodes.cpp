#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/mesh.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/visual_instance3d.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void VisualInstance3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_layer_mask", "mask"), &VisualInstance3D::set_layer_mask);
    ClassDB::bind_method(D_METHOD("get_layer_mask"), &VisualInstance3D::get_layer_mask);
    ClassDB::add_property("VisualInstance3D", PropertyInfo(Variant::INT, "layers"), "set_layer_mask", "get_layer_mask");
}

void GeometryInstance3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_transparency", "transparency"), &GeometryInstance3D::set_transparency);
    ClassDB::bind_method(D_METHOD("get_transparency"), &GeometryInstance3D::get_transparency);
    ClassDB::add_property("GeometryInstance3D", PropertyInfo(Variant::FLOAT, "transparency"), "set_transparency",
                          "get_transparency");
}

void Mesh::_bind_methods() {}

void MeshInstance3D::set_mesh(const Ref<Mesh>& p_mesh) { mesh = p_mesh; }

Ref<Mesh> MeshInstance3D::get_mesh() const { return Ref<Mesh>(Object::cast_to<Mesh>(mesh.ptr())); }

void MeshInstance3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_mesh", "mesh"), &MeshInstance3D::set_mesh);
    ClassDB::bind_method(D_METHOD("get_mesh"), &MeshInstance3D::get_mesh);
    ClassDB::add_property("MeshInstance3D", PropertyInfo(Variant::OBJECT, "mesh"), "set_mesh", "get_mesh");
}

void Label3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &Label3D::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &Label3D::get_text);
    ClassDB::bind_method(D_METHOD("set_modulate", "modulate"), &Label3D::set_modulate);
    ClassDB::bind_method(D_METHOD("get_modulate"), &Label3D::get_modulate);
    ClassDB::bind_method(D_METHOD("set_outline_modulate", "modulate"), &Label3D::set_outline_modulate);
    ClassDB::bind_method(D_METHOD("get_outline_modulate"), &Label3D::get_outline_modulate);
    ClassDB::bind_method(D_METHOD("set_font_size", "size"), &Label3D::set_font_size);
    ClassDB::bind_method(D_METHOD("get_font_size"), &Label3D::get_font_size);
    ClassDB::bind_method(D_METHOD("set_pixel_size", "pixel_size"), &Label3D::set_pixel_size);
    ClassDB::bind_method(D_METHOD("get_pixel_size"), &Label3D::get_pixel_size);
    ClassDB::add_property("Label3D", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ClassDB::add_property("Label3D", PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    ClassDB::add_property("Label3D", PropertyInfo(Variant::COLOR, "outline_modulate"), "set_outline_modulate",
                          "get_outline_modulate");
    ClassDB::add_property("Label3D", PropertyInfo(Variant::INT, "font_size"), "set_font_size", "get_font_size");
    ClassDB::add_property("Label3D", PropertyInfo(Variant::FLOAT, "pixel_size"), "set_pixel_size", "get_pixel_size");
}

} // namespace godot
