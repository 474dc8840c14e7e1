#include "physics/physics_object.hpp"

#include "physics/bullet_convert.hpp"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <cmath>

namespace godot::internal {

namespace {

// Sleep after half a second below these speeds, and the engine's default
// damping and friction.
constexpr btScalar SLEEP_LINEAR = 0.1f;
constexpr btScalar SLEEP_ANGULAR = 0.1396263f; // 8 degrees per second
constexpr btScalar DEFAULT_DAMP = 0.1f;
constexpr btScalar DEFAULT_FRICTION = 1.0f;

} // namespace

PhysicsObject::PhysicsObject(PhysicsKind p_kind, ObjectID p_node)
    : kind(p_kind), node(p_node), compound(std::make_unique<btCompoundShape>(false, 0)) {
    switch (kind) {
    case PhysicsKind::STATIC: {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, compound.get());
        info.m_friction = DEFAULT_FRICTION;
        object = std::make_unique<btRigidBody>(info);
        break;
    }
    case PhysicsKind::RIGID: {
        btRigidBody::btRigidBodyConstructionInfo info(static_cast<btScalar>(mass), nullptr, compound.get());
        info.m_friction = DEFAULT_FRICTION;
        info.m_linearDamping = DEFAULT_DAMP;
        info.m_angularDamping = DEFAULT_DAMP;
        info.m_linearSleepingThreshold = SLEEP_LINEAR;
        info.m_angularSleepingThreshold = SLEEP_ANGULAR;
        auto body = std::make_unique<btRigidBody>(info);
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        object = std::move(body);
        break;
    }
    case PhysicsKind::CHARACTER: {
        // Moved by code; its own ghost queries find what lies along a motion.
        object = std::make_unique<btGhostObject>();
        object->setCollisionShape(compound.get());
        // A bare collision object starts static; this one moves.
        object->setCollisionFlags((object->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
        object->setActivationState(DISABLE_DEACTIVATION);
        object->setFriction(DEFAULT_FRICTION);
        break;
    }
    case PhysicsKind::AREA: {
        object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(compound.get());
        object->setCollisionFlags((object->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                  btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        object->setActivationState(DISABLE_DEACTIVATION);
        break;
    }
    }
    object->setUserPointer(this);
}

PhysicsObject::~PhysicsObject() = default;

void PhysicsObject::set_shapes(std::vector<std::pair<std::unique_ptr<btCollisionShape>, Transform3D>> p_shapes) {
    // A fresh compound, so that no cached collision data outlives the old shapes.
    auto fresh = std::make_unique<btCompoundShape>(false, static_cast<int>(p_shapes.size()));
    std::vector<std::unique_ptr<btCollisionShape>> owned;
    for (auto& [shape, local] : p_shapes) {
        fresh->addChildShape(to_bullet(local), shape.get());
        owned.push_back(std::move(shape));
    }
    object->setCollisionShape(fresh.get());
    compound = std::move(fresh);
    shapes = std::move(owned);
    update_mass();
}

void PhysicsObject::set_transform(const Transform3D& p_global) {
    const btTransform t = to_bullet(p_global);
    object->setWorldTransform(t);
    object->setInterpolationWorldTransform(t);
    if (btRigidBody* body = rigid_body(); body != nullptr && kind == PhysicsKind::RIGID) {
        body->activate(true);
    }
}

void PhysicsObject::update_mass() {
    btRigidBody* body = rigid_body();
    if (body == nullptr || kind != PhysicsKind::RIGID) {
        return;
    }
    btVector3 inertia(0, 0, 0);
    if (!shapes.empty()) {
        compound->calculateLocalInertia(static_cast<btScalar>(mass), inertia);
    }
    body->setMassProps(static_cast<btScalar>(mass), inertia);
    body->updateInertiaTensor();
}

} // namespace godot::internal
