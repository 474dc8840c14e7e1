#pragma once
// The Bullet side of one CollisionObject3D. Not installed.

#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace godot::internal {

class PhysicsWorld;

enum class PhysicsKind { STATIC, RIGID, CHARACTER, AREA };

// Owned by its node; handed to the world when the node goes away during a step,
// so that the world can finish the step with it.
struct PhysicsObject {
    explicit PhysicsObject(PhysicsKind p_kind, ObjectID p_node);
    ~PhysicsObject();
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;

    bool is_area() const { return kind == PhysicsKind::AREA; }
    btRigidBody* rigid_body() const { return btRigidBody::upcast(object.get()); }
    // Replaces the shapes: convex children placed by their local transforms.
    void set_shapes(std::vector<std::pair<std::unique_ptr<btCollisionShape>, Transform3D>> p_shapes);
    bool has_shapes() const { return !shapes.empty(); }
    void set_transform(const Transform3D& p_global);
    // Mass and inertia of a rigid body from its mass and shapes.
    void update_mass();

    PhysicsKind kind;
    ObjectID node;                 // cleared when the node is freed
    PhysicsWorld* world = nullptr; // the world it is part of, while in one
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::unique_ptr<btCollisionObject> object;
    uint32_t layer = 1;
    uint32_t mask = 1;

    // Rigid bodies.
    double mass = 1.0;
    double gravity_scale = 1.0;
    bool contact_monitor = false;
    int32_t max_contacts = 0;
    bool was_sleeping = false;
    std::vector<ObjectID> contacts; // bodies touching it (with contact monitoring)

    // Areas.
    bool monitoring = true;
    bool emitting = false;          // inside one of its own enter/exit signals
    std::vector<ObjectID> overlaps; // bodies inside it, in the order they entered

    // Scratch of one step: the bodies found touching, and the contacts still reportable.
    std::vector<ObjectID> found;
    int32_t budget = 0;
};

} // namespace godot::internal
