#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/kinematic_collision3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "physics/physics_world.hpp"

#include <algorithm>
#include <cmath>

namespace godot {

namespace {
// Tolerance of the floor and ceiling angle tests.
constexpr float FLOOR_ANGLE_THRESHOLD = 0.01f;

float angle_between(const Vector3& p_normal, const Vector3& p_up) {
    return std::acos(std::clamp(p_normal.dot(p_up), real_t(-1), real_t(1)));
}
} // namespace

CharacterBody3D::CharacterBody3D() : PhysicsBody3D(static_cast<int>(internal::PhysicsKind::CHARACTER)) {}

CharacterBody3D::~CharacterBody3D() = default;

void CharacterBody3D::classify(const Vector3& p_normal) {
    if (angle_between(p_normal, up_direction) <= floor_max_angle + FLOOR_ANGLE_THRESHOLD) {
        on_floor = true;
        floor_normal = p_normal;
    } else if (angle_between(p_normal, -up_direction) <= floor_max_angle + FLOOR_ANGLE_THRESHOLD) {
        on_ceiling = true;
    } else {
        on_wall = true;
        wall_normal = p_normal;
    }
}

bool CharacterBody3D::move_and_slide() {
    ERR_FAIL_COND_V_MSG(!is_inside_tree(), false, "The body must be inside the tree to move.");
    const double delta = get_physics_process_delta_time();
    const bool was_on_floor = on_floor;
    on_floor = on_wall = on_ceiling = false;
    floor_normal = wall_normal = Vector3();
    collisions.clear();

    internal::PhysicsWorld* w = physics_world();
    internal::PhysicsObject* object = physics_object_internal();
    Transform3D transform = get_global_transform();
    const Vector3 start = transform.origin;
    const Vector3 first_motion = velocity * static_cast<real_t>(delta);
    Vector3 motion = first_motion;
    for (int32_t slide = 0; slide < max_slides && !motion.is_zero_approx(); ++slide) {
        internal::SweepHit hit;
        if (w != nullptr && object->world == w) {
            hit = w->sweep(object, transform, motion);
        }
        if (!hit.hit) {
            transform.origin += motion;
            break;
        }
        // Up to the contact, kept off the surface by the safe margin.
        const Vector3 travel = motion * hit.fraction + hit.normal * safe_margin;
        const Vector3 remainder = motion * (1 - hit.fraction);
        transform.origin += travel;
        collisions.push_back({hit.position, hit.normal, hit.collider, travel, remainder});
        classify(hit.normal);
        if (velocity.dot(hit.normal) < 0) {
            velocity = velocity.slide(hit.normal);
        }
        motion = remainder.slide(hit.normal);
        // Never slide back against the first motion (corners).
        if (motion.dot(first_motion) <= 0) {
            break;
        }
    }
    if (transform.origin != start) {
        set_global_transform(transform);
    }
    if (was_on_floor && !on_floor && velocity.dot(up_direction) <= 0) {
        snap_to_floor();
    }
    position_delta = get_global_transform().origin - start;
    real_velocity = delta > 0 ? position_delta / static_cast<real_t>(delta) : Vector3();
    return !collisions.empty();
}

void CharacterBody3D::snap_to_floor() {
    internal::PhysicsWorld* w = physics_world();
    internal::PhysicsObject* object = physics_object_internal();
    if (w == nullptr || object->world != w || floor_snap_length <= 0) {
        return;
    }
    Transform3D transform = get_global_transform();
    internal::SweepHit hit = w->sweep(object, transform, -up_direction * floor_snap_length);
    if (!hit.hit || angle_between(hit.normal, up_direction) > floor_max_angle + FLOOR_ANGLE_THRESHOLD) {
        return;
    }
    transform.origin += -up_direction * floor_snap_length * hit.fraction + hit.normal * safe_margin;
    set_global_transform(transform);
    on_floor = true;
    floor_normal = hit.normal;
}

float CharacterBody3D::get_floor_angle(const Vector3& p_up_direction) const {
    ERR_FAIL_COND_V(p_up_direction == Vector3(), 0);
    return angle_between(floor_normal, p_up_direction.normalized());
}

Ref<KinematicCollision3D> CharacterBody3D::get_slide_collision(int32_t p_slide_idx) {
    ERR_FAIL_INDEX_V(p_slide_idx, static_cast<int32_t>(collisions.size()), Ref<KinematicCollision3D>());
    const Collision& c = collisions[static_cast<size_t>(p_slide_idx)];
    Ref<KinematicCollision3D> out;
    out.instantiate();
    out->set_internal(c.position, c.normal, c.collider, c.travel, c.remainder, 0);
    return out;
}

Ref<KinematicCollision3D> CharacterBody3D::get_last_slide_collision() {
    if (collisions.empty()) {
        return Ref<KinematicCollision3D>();
    }
    return get_slide_collision(static_cast<int32_t>(collisions.size()) - 1);
}

void CharacterBody3D::set_up_direction(const Vector3& p_up_direction) {
    ERR_FAIL_COND_MSG(p_up_direction == Vector3(), "up_direction can't be equal to Vector3.ZERO, consider using "
                                                   "Floating motion mode instead.");
    up_direction = p_up_direction.normalized();
}

void CharacterBody3D::set_floor_snap_length(float p_length) {
    ERR_FAIL_COND(p_length < 0);
    floor_snap_length = p_length;
}

void CharacterBody3D::set_max_slides(int32_t p_max_slides) {
    ERR_FAIL_COND(p_max_slides < 1);
    max_slides = p_max_slides;
}

void CharacterBody3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("move_and_slide"), &CharacterBody3D::move_and_slide);
    ClassDB::bind_method(D_METHOD("set_velocity", "velocity"), &CharacterBody3D::set_velocity);
    ClassDB::bind_method(D_METHOD("get_velocity"), &CharacterBody3D::get_velocity);
    ClassDB::bind_method(D_METHOD("get_real_velocity"), &CharacterBody3D::get_real_velocity);
    ClassDB::bind_method(D_METHOD("get_position_delta"), &CharacterBody3D::get_position_delta);
    ClassDB::bind_method(D_METHOD("is_on_floor"), &CharacterBody3D::is_on_floor);
    ClassDB::bind_method(D_METHOD("is_on_floor_only"), &CharacterBody3D::is_on_floor_only);
    ClassDB::bind_method(D_METHOD("is_on_wall"), &CharacterBody3D::is_on_wall);
    ClassDB::bind_method(D_METHOD("is_on_wall_only"), &CharacterBody3D::is_on_wall_only);
    ClassDB::bind_method(D_METHOD("is_on_ceiling"), &CharacterBody3D::is_on_ceiling);
    ClassDB::bind_method(D_METHOD("get_floor_normal"), &CharacterBody3D::get_floor_normal);
    ClassDB::bind_method(D_METHOD("get_wall_normal"), &CharacterBody3D::get_wall_normal);
    ClassDB::bind_method(D_METHOD("get_floor_angle", "up_direction"), &CharacterBody3D::get_floor_angle,
                         Vector3(0, 1, 0));
    ClassDB::bind_method(D_METHOD("get_slide_collision_count"), &CharacterBody3D::get_slide_collision_count);
    ClassDB::bind_method(D_METHOD("get_slide_collision", "slide_idx"), &CharacterBody3D::get_slide_collision);
    ClassDB::bind_method(D_METHOD("get_last_slide_collision"), &CharacterBody3D::get_last_slide_collision);
    ClassDB::bind_method(D_METHOD("set_up_direction", "up_direction"), &CharacterBody3D::set_up_direction);
    ClassDB::bind_method(D_METHOD("get_up_direction"), &CharacterBody3D::get_up_direction);
    ClassDB::bind_method(D_METHOD("set_floor_max_angle", "radians"), &CharacterBody3D::set_floor_max_angle);
    ClassDB::bind_method(D_METHOD("get_floor_max_angle"), &CharacterBody3D::get_floor_max_angle);
    ClassDB::bind_method(D_METHOD("set_floor_snap_length", "floor_snap_length"),
                         &CharacterBody3D::set_floor_snap_length);
    ClassDB::bind_method(D_METHOD("get_floor_snap_length"), &CharacterBody3D::get_floor_snap_length);
    ClassDB::bind_method(D_METHOD("set_max_slides", "max_slides"), &CharacterBody3D::set_max_slides);
    ClassDB::bind_method(D_METHOD("get_max_slides"), &CharacterBody3D::get_max_slides);
    ClassDB::bind_method(D_METHOD("set_safe_margin", "margin"), &CharacterBody3D::set_safe_margin);
    ClassDB::bind_method(D_METHOD("get_safe_margin"), &CharacterBody3D::get_safe_margin);
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::VECTOR3, "velocity"), "set_velocity",
                          "get_velocity");
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::VECTOR3, "up_direction"), "set_up_direction",
                          "get_up_direction");
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::FLOAT, "floor_max_angle"), "set_floor_max_angle",
                          "get_floor_max_angle");
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::FLOAT, "floor_snap_length"), "set_floor_snap_length",
                          "get_floor_snap_length");
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::INT, "max_slides"), "set_max_slides",
                          "get_max_slides");
    ClassDB::add_property("CharacterBody3D", PropertyInfo(Variant::FLOAT, "safe_margin"), "set_safe_margin",
                          "get_safe_margin");
}

// ---- KinematicCollision3D ---------------------------------------------------------

void KinematicCollision3D::set_internal(const Vector3& p_position, const Vector3& p_normal, ObjectID p_collider,
                                        const Vector3& p_travel, const Vector3& p_remainder, float p_depth) {
    position = p_position;
    normal = p_normal;
    collider = p_collider;
    travel = p_travel;
    remainder = p_remainder;
    depth = p_depth;
}

Vector3 KinematicCollision3D::get_position(int32_t p_collision_index) const {
    ERR_FAIL_INDEX_V(p_collision_index, 1, Vector3());
    return position;
}

Vector3 KinematicCollision3D::get_normal(int32_t p_collision_index) const {
    ERR_FAIL_INDEX_V(p_collision_index, 1, Vector3());
    return normal;
}

float KinematicCollision3D::get_angle(int32_t p_collision_index, const Vector3& p_up_direction) const {
    ERR_FAIL_INDEX_V(p_collision_index, 1, 0);
    ERR_FAIL_COND_V(p_up_direction == Vector3(), 0);
    return angle_between(normal, p_up_direction.normalized());
}

Object* KinematicCollision3D::get_collider(int32_t p_collision_index) const {
    ERR_FAIL_INDEX_V(p_collision_index, 1, nullptr);
    return internal::object_db_get(collider);
}

uint64_t KinematicCollision3D::get_collider_id(int32_t p_collision_index) const {
    ERR_FAIL_INDEX_V(p_collision_index, 1, 0);
    return static_cast<uint64_t>(collider);
}

void KinematicCollision3D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_travel"), &KinematicCollision3D::get_travel);
    ClassDB::bind_method(D_METHOD("get_remainder"), &KinematicCollision3D::get_remainder);
    ClassDB::bind_method(D_METHOD("get_depth"), &KinematicCollision3D::get_depth);
    ClassDB::bind_method(D_METHOD("get_collision_count"), &KinematicCollision3D::get_collision_count);
    ClassDB::bind_method(D_METHOD("get_position", "collision_index"), &KinematicCollision3D::get_position, 0);
    ClassDB::bind_method(D_METHOD("get_normal", "collision_index"), &KinematicCollision3D::get_normal, 0);
    ClassDB::bind_method(D_METHOD("get_angle", "collision_index", "up_direction"), &KinematicCollision3D::get_angle, 0,
                         Vector3(0, 1, 0));
    ClassDB::bind_method(D_METHOD("get_collider", "collision_index"), &KinematicCollision3D::get_collider, 0);
    ClassDB::bind_method(D_METHOD("get_collider_id", "collision_index"), &KinematicCollision3D::get_collider_id, 0);
}

} // namespace godot
