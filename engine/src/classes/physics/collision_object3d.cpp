#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/shape3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "physics/physics_world.hpp"
#include "physics/shape_factory.hpp"

namespace godot {

CollisionObject3D::CollisionObject3D() : CollisionObject3D(static_cast<int>(internal::PhysicsKind::STATIC)) {}

CollisionObject3D::CollisionObject3D(int p_kind)
    : object(new internal::PhysicsObject(static_cast<internal::PhysicsKind>(p_kind), ObjectID(get_instance_id()))) {}

CollisionObject3D::~CollisionObject3D() {
    std::unique_ptr<internal::PhysicsObject> owned(object);
    object = nullptr;
    if (owned->world != nullptr) {
        owned->world->release(std::move(owned));
    }
}

void CollisionObject3D::set_collision_layer(uint32_t p_layer) {
    if (object->layer == p_layer) {
        return;
    }
    object->layer = p_layer;
    reinsert();
}

uint32_t CollisionObject3D::get_collision_layer() const { return object->layer; }

void CollisionObject3D::set_collision_mask(uint32_t p_mask) {
    if (object->mask == p_mask) {
        return;
    }
    object->mask = p_mask;
    reinsert();
}

uint32_t CollisionObject3D::get_collision_mask() const { return object->mask; }

void CollisionObject3D::set_collision_layer_value(int32_t p_layer_number, bool p_value) {
    ERR_FAIL_COND_MSG(p_layer_number < 1, "Collision layer number must be between 1 and 32 inclusive.");
    ERR_FAIL_COND_MSG(p_layer_number > 32, "Collision layer number must be between 1 and 32 inclusive.");
    const uint32_t bit = 1u << (p_layer_number - 1);
    set_collision_layer(p_value ? (object->layer | bit) : (object->layer & ~bit));
}

bool CollisionObject3D::get_collision_layer_value(int32_t p_layer_number) const {
    ERR_FAIL_COND_V_MSG(p_layer_number < 1, false, "Collision layer number must be between 1 and 32 inclusive.");
    ERR_FAIL_COND_V_MSG(p_layer_number > 32, false, "Collision layer number must be between 1 and 32 inclusive.");
    return (object->layer & (1u << (p_layer_number - 1))) != 0;
}

void CollisionObject3D::set_collision_mask_value(int32_t p_layer_number, bool p_value) {
    ERR_FAIL_COND_MSG(p_layer_number < 1, "Collision layer number must be between 1 and 32 inclusive.");
    ERR_FAIL_COND_MSG(p_layer_number > 32, "Collision layer number must be between 1 and 32 inclusive.");
    const uint32_t bit = 1u << (p_layer_number - 1);
    set_collision_mask(p_value ? (object->mask | bit) : (object->mask & ~bit));
}

bool CollisionObject3D::get_collision_mask_value(int32_t p_layer_number) const {
    ERR_FAIL_COND_V_MSG(p_layer_number < 1, false, "Collision layer number must be between 1 and 32 inclusive.");
    ERR_FAIL_COND_V_MSG(p_layer_number > 32, false, "Collision layer number must be between 1 and 32 inclusive.");
    return (object->mask & (1u << (p_layer_number - 1))) != 0;
}

void CollisionObject3D::reinsert() {
    // Out and back in without reporting: the next step's contacts say what changed.
    if (object->world != nullptr) {
        internal::PhysicsWorld* w = object->world;
        w->remove(object, false);
        w->add(object);
    }
}

void CollisionObject3D::set_global_transform_from_physics_internal(const Transform3D& p_transform) {
    syncing = true;
    set_global_transform(Transform3D(p_transform.basis.scaled_local(get_scale()), p_transform.origin));
    syncing = false;
}

void CollisionObject3D::shapes_changed_internal() {
    if (is_inside_tree()) {
        rebuild_shapes();
    }
}

void CollisionObject3D::rebuild_shapes() {
    std::vector<std::pair<std::unique_ptr<btCollisionShape>, Transform3D>> shapes;
    const int32_t count = get_child_count(true);
    for (int32_t i = 0; i < count; ++i) {
        auto* child = Object::cast_to<CollisionShape3D>(get_child(i, true));
        if (child == nullptr) {
            continue;
        }
        const Transform3D local = child->get_transform();
        child->set_placed_internal(local);
        Ref<Shape3D> shape = child->get_shape();
        if (child->is_disabled() || shape.is_null()) {
            continue;
        }
        if (std::unique_ptr<btCollisionShape> made = internal::make_bullet_shape(*shape.ptr())) {
            shapes.emplace_back(std::move(made), local);
        }
    }
    const bool was_in = object->world != nullptr;
    if (was_in) {
        world->remove(object, false);
    }
    object->set_shapes(std::move(shapes));
    object->set_transform(get_global_transform());
    if (world != nullptr) {
        world->add(object);
    }
}

void CollisionObject3D::_internal_enter_tree() {
    Node3D::_internal_enter_tree();
    world = &internal::PhysicsWorld::of(get_tree());
    rebuild_shapes();
}

void CollisionObject3D::_internal_exit_tree() {
    if (world != nullptr) {
        world->remove(object, true);
    }
    world = nullptr;
    Node3D::_internal_exit_tree();
}

void CollisionObject3D::_global_transform_changed() {
    if (!syncing && object->world != nullptr) {
        object->set_transform(get_global_transform());
    }
}

void CollisionObject3D::_input_event(Camera3D*, const Ref<InputEvent>&, const Vector3&, const Vector3&, int32_t) {}

void CollisionObject3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_ray_pickable", "ray_pickable"), &CollisionObject3D::set_ray_pickable);
    ClassDB::bind_method(D_METHOD("is_ray_pickable"), &CollisionObject3D::is_ray_pickable);
    ClassDB::add_property("CollisionObject3D", PropertyInfo(Variant::BOOL, "input_ray_pickable"), "set_ray_pickable",
                          "is_ray_pickable");
    ClassDB::add_signal("CollisionObject3D",
                        MethodInfo("input_event", PropertyInfo(Variant::OBJECT, "camera"),
                                   PropertyInfo(Variant::OBJECT, "event"),
                                   PropertyInfo(Variant::VECTOR3, "event_position"),
                                   PropertyInfo(Variant::VECTOR3, "normal"), PropertyInfo(Variant::INT, "shape_idx")));
    ClassDB::bind_method(D_METHOD("set_collision_layer", "layer"), &CollisionObject3D::set_collision_layer);
    ClassDB::bind_method(D_METHOD("get_collision_layer"), &CollisionObject3D::get_collision_layer);
    ClassDB::bind_method(D_METHOD("set_collision_mask", "mask"), &CollisionObject3D::set_collision_mask);
    ClassDB::bind_method(D_METHOD("get_collision_mask"), &CollisionObject3D::get_collision_mask);
    ClassDB::bind_method(D_METHOD("set_collision_layer_value", "layer_number", "value"),
                         &CollisionObject3D::set_collision_layer_value);
    ClassDB::bind_method(D_METHOD("get_collision_layer_value", "layer_number"),
                         &CollisionObject3D::get_collision_layer_value);
    ClassDB::bind_method(D_METHOD("set_collision_mask_value", "layer_number", "value"),
                         &CollisionObject3D::set_collision_mask_value);
    ClassDB::bind_method(D_METHOD("get_collision_mask_value", "layer_number"),
                         &CollisionObject3D::get_collision_mask_value);
    ClassDB::add_property("CollisionObject3D", PropertyInfo(Variant::INT, "collision_layer"), "set_collision_layer",
                          "get_collision_layer");
    ClassDB::add_property("CollisionObject3D", PropertyInfo(Variant::INT, "collision_mask"), "set_collision_mask",
                          "get_collision_mask");
}

} // namespace godot
