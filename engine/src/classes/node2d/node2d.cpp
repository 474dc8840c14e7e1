#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/math.hpp>

#include <vector>

namespace godot {

void Node2D::set_rotation_degrees(real_t p_degrees) { rotation = Math::deg_to_rad(p_degrees); }

real_t Node2D::get_rotation_degrees() const { return Math::rad_to_deg(rotation); }

const Node2D* Node2D::parent_node_2d() const { return Object::cast_to<Node2D>(get_parent()); }

Vector2 Node2D::local_to_parent(const Vector2& p_point) const {
    return Vector2(p_point.x * scale.x, p_point.y * scale.y).rotated(rotation) + position;
}

Vector2 Node2D::parent_to_local(const Vector2& p_point) const {
    const Vector2 unrotated = (p_point - position).rotated(-rotation);
    return Vector2(scale.x != 0 ? unrotated.x / scale.x : 0, scale.y != 0 ? unrotated.y / scale.y : 0);
}

Vector2 Node2D::to_global(const Vector2& p_local_point) const {
    Vector2 point = p_local_point;
    for (const Node2D* node = this; node != nullptr; node = node->parent_node_2d()) {
        point = node->local_to_parent(point);
    }
    return point;
}

Vector2 Node2D::to_local(const Vector2& p_global_point) const {
    std::vector<const Node2D*> chain;
    for (const Node2D* node = this; node != nullptr; node = node->parent_node_2d()) {
        chain.push_back(node);
    }
    Vector2 point = p_global_point;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        point = (*it)->parent_to_local(point);
    }
    return point;
}

Vector2 Node2D::get_global_position() const {
    const Node2D* parent = parent_node_2d();
    return parent != nullptr ? parent->to_global(position) : position;
}

void Node2D::set_global_position(const Vector2& p_position) {
    const Node2D* parent = parent_node_2d();
    position = parent != nullptr ? parent->to_local(p_position) : p_position;
}

void Node2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_position", "position"), &Node2D::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &Node2D::get_position);
    ClassDB::bind_method(D_METHOD("set_rotation", "radians"), &Node2D::set_rotation);
    ClassDB::bind_method(D_METHOD("get_rotation"), &Node2D::get_rotation);
    ClassDB::bind_method(D_METHOD("set_rotation_degrees", "degrees"), &Node2D::set_rotation_degrees);
    ClassDB::bind_method(D_METHOD("get_rotation_degrees"), &Node2D::get_rotation_degrees);
    ClassDB::bind_method(D_METHOD("set_scale", "scale"), &Node2D::set_scale);
    ClassDB::bind_method(D_METHOD("get_scale"), &Node2D::get_scale);
    ClassDB::bind_method(D_METHOD("set_global_position", "position"), &Node2D::set_global_position);
    ClassDB::bind_method(D_METHOD("get_global_position"), &Node2D::get_global_position);
    ClassDB::bind_method(D_METHOD("to_global", "local_point"), &Node2D::to_global);
    ClassDB::bind_method(D_METHOD("to_local", "global_point"), &Node2D::to_local);
    ClassDB::add_property("Node2D", PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property("Node2D", PropertyInfo(Variant::FLOAT, "rotation"), "set_rotation", "get_rotation");
    ClassDB::add_property("Node2D", PropertyInfo(Variant::FLOAT, "rotation_degrees"), "set_rotation_degrees",
                          "get_rotation_degrees");
    ClassDB::add_property("Node2D", PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
    ClassDB::add_property("Node2D", PropertyInfo(Variant::VECTOR2, "global_position"), "set_global_position",
                          "get_global_position");
}

} // namespace godot
