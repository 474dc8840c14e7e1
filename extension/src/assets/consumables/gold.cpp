#include "assets/consumables/gold.hpp"

#include "assets/arena.hpp"

#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/transform3d.hpp>

void Gold::_bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD("set_gold_value", "gold_value"), &Gold::set_gold_value);
    godot::ClassDB::bind_method(godot::D_METHOD("get_gold_value"), &Gold::get_gold_value);
    godot::ClassDB::add_property(get_class_static(), godot::PropertyInfo(godot::Variant::INT, "gold_value"),
                                 "set_gold_value", "get_gold_value");
}

void Gold::_ready() {
    animation_player = get_node<godot::AnimationPlayer>(godot::NodePath("AnimationPlayer"));
    mesh_instance = get_node<godot::MeshInstance3D>(godot::NodePath("MeshInstance3D"));
}

void Gold::_physics_process(double) {
    if (Arena::fell_out(get_global_position())) {
        // Past the island's edge it would fall for ever.
        queue_free();
        return;
    }
    ensure_is_upright();
}

Gold* Gold::set_gold_value(int32_t value) {
    gold_value = value;
    return this;
}

int32_t Gold::get_gold_value() const { return gold_value; }

Gold* Gold::set_id(int64_t id) {
    gold_id = id;
    return this;
}

int64_t Gold::get_id() const { return gold_id; }

void Gold::ensure_is_upright() {
    keep_upright(*this);
    if (mesh_instance != nullptr) {
        keep_upright(*mesh_instance);
    }
}

void Gold::keep_upright(godot::Node3D& node) {
    godot::Vector3 rotation = node.get_global_rotation();
    rotation.x = 0;
    rotation.z = 0;
    godot::Transform3D transform = node.get_global_transform();
    transform.basis = godot::Basis::from_euler(rotation).scaled(node.get_scale());
    node.set_global_transform(transform);
}
