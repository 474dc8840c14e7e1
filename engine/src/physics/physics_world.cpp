#include "physics/physics_world.hpp"

#include "physics/bullet_convert.hpp"

#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include "headless_internal.hpp"

#include <algorithm>
#include <unordered_map>

namespace godot::internal {

namespace {

// Two objects meet when either one's mask holds a layer of the other, as the
// engine pairs bodies; static bodies never meet each other.
struct LayerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p_a, btBroadphaseProxy* p_b) const override {
        const auto* a = static_cast<const btCollisionObject*>(p_a->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(p_b->m_clientObject);
        if (a->isStaticObject() && b->isStaticObject()) {
            return false;
        }
        return (p_a->m_collisionFilterGroup & p_b->m_collisionFilterMask) != 0 ||
               (p_b->m_collisionFilterGroup & p_a->m_collisionFilterMask) != 0;
    }
};

// The closest obstacle along a motion: bodies on a layer of the mover's mask,
// never areas nor the mover, and only surfaces the motion goes into (a body
// already touching can always move away).
struct MotionCallback : btCollisionWorld::ClosestConvexResultCallback {
    MotionCallback(const btCollisionObject* p_self, uint32_t p_mask, const btVector3& p_motion)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), p_motion), self(p_self), mask(p_mask), motion(p_motion) {}

    bool needsCollision(btBroadphaseProxy* p_proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(p_proxy->m_clientObject);
        if (other == self || !other->hasContactResponse()) {
            return false;
        }
        return (static_cast<uint32_t>(p_proxy->m_collisionFilterGroup) & mask) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& p_result, bool p_normal_in_world) override {
        const btVector3 normal = p_normal_in_world ? p_result.m_hitNormalLocal
                                                   : p_result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                         p_result.m_hitNormalLocal;
        if (normal.dot(motion) >= 0) {
            return m_closestHitFraction;
        }
        return ClosestConvexResultCallback::addSingleResult(p_result, p_normal_in_world);
    }

    const btCollisionObject* self;
    uint32_t mask;
    btVector3 motion;
};

std::unordered_map<SceneTree*, std::unique_ptr<PhysicsWorld>>& worlds() {
    static auto* map = new std::unordered_map<SceneTree*, std::unique_ptr<PhysicsWorld>>();
    return *map;
}

Vector3& default_gravity() {
    static Vector3 gravity(0, -9.8f, 0);
    return gravity;
}

PhysicsObject* object_of(const btCollisionObject* p_object) {
    return static_cast<PhysicsObject*>(p_object->getUserPointer());
}

void push_unique(std::vector<ObjectID>& r_list, ObjectID p_id) {
    if (std::find(r_list.begin(), r_list.end(), p_id) == r_list.end()) {
        r_list.push_back(p_id);
    }
}

bool receives_events(const PhysicsObject* p_object) {
    return p_object->is_area() || (p_object->kind == PhysicsKind::RIGID && p_object->contact_monitor);
}

} // namespace

PhysicsWorld::PhysicsWorld()
    : configuration(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher(std::make_unique<btCollisionDispatcher>(configuration.get())),
      broadphase(std::make_unique<btDbvtBroadphase>()),
      filter(std::make_unique<LayerFilter>()),
      ghost_pairs(std::make_unique<btGhostPairCallback>()),
      solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world(std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get())),
      gravity(default_gravity()) {
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghost_pairs.get());
    world->setGravity(to_bullet(gravity));
    // Bodies fall asleep after half a second at rest, as the engine's do.
    gDeactivationTime = 0.5f;
}

PhysicsWorld::~PhysicsWorld() {
    for (PhysicsObject* object : objects) {
        world->removeCollisionObject(object->object.get());
        object->world = nullptr;
    }
    objects.clear();
}

PhysicsWorld& PhysicsWorld::of(SceneTree* p_tree) {
    std::unique_ptr<PhysicsWorld>& slot = worlds()[p_tree];
    if (!slot) {
        slot = std::make_unique<PhysicsWorld>();
    }
    return *slot;
}

PhysicsWorld* PhysicsWorld::find(SceneTree* p_tree) {
    auto it = worlds().find(p_tree);
    return it == worlds().end() ? nullptr : it->second.get();
}

void PhysicsWorld::set_default_gravity(const Vector3& p_gravity) {
    default_gravity() = p_gravity;
    for (auto& [tree, world] : worlds()) {
        if (world) {
            world->set_gravity(p_gravity);
        }
    }
}

void PhysicsWorld::set_gravity(const Vector3& p_gravity) {
    gravity = p_gravity;
    world->setGravity(to_bullet(gravity));
    for (PhysicsObject* object : objects) {
        btRigidBody* body = object->rigid_body();
        if (body != nullptr && object->kind == PhysicsKind::RIGID) {
            body->setGravity(to_bullet(gravity * static_cast<real_t>(object->gravity_scale)));
            body->activate(true);
        }
    }
}

void PhysicsWorld::step_tree(SceneTree* p_tree, double p_delta) {
    if (PhysicsWorld* w = find(p_tree)) {
        w->step(p_delta);
    }
}

void PhysicsWorld::add(PhysicsObject* p_object) {
    if (p_object->world != nullptr || !p_object->has_shapes()) {
        return;
    }
    const int group = static_cast<int>(p_object->layer);
    const int mask = static_cast<int>(p_object->mask);
    if (btRigidBody* body = p_object->rigid_body()) {
        world->addRigidBody(body, group, mask);
        if (p_object->kind == PhysicsKind::RIGID) {
            body->setGravity(to_bullet(gravity * static_cast<real_t>(p_object->gravity_scale)));
        }
    } else {
        world->addCollisionObject(p_object->object.get(), group, mask);
    }
    p_object->world = this;
    objects.push_back(p_object);
}

void PhysicsWorld::remove(PhysicsObject* p_object, bool p_report) {
    if (p_object->world != this) {
        return;
    }
    if (btRigidBody* body = p_object->rigid_body()) {
        world->removeRigidBody(body);
    } else {
        world->removeCollisionObject(p_object->object.get());
    }
    p_object->world = nullptr;
    objects.erase(std::remove(objects.begin(), objects.end(), p_object), objects.end());
    if (!p_report) {
        return;
    }
    // The areas and monitors that held it see it go.
    const ObjectID gone = p_object->node;
    std::vector<ObjectID> receivers;
    for (PhysicsObject* other : objects) {
        std::vector<ObjectID>& list = other->is_area() ? other->overlaps : other->contacts;
        auto it = std::find(list.begin(), list.end(), gone);
        if (it != list.end()) {
            list.erase(it);
            receivers.push_back(other->node);
        }
    }
    std::vector<ObjectID> held = std::move(p_object->is_area() ? p_object->overlaps : p_object->contacts);
    p_object->overlaps.clear();
    p_object->contacts.clear();
    for (ObjectID receiver : receivers) {
        emit_exit(receiver, gone);
    }
    // An area that leaves reports every body it held.
    if (p_object->is_area()) {
        for (ObjectID body : held) {
            emit_exit(p_object->node, body);
        }
    }
}

void PhysicsWorld::release(std::unique_ptr<PhysicsObject> p_object) {
    p_object->node = ObjectID();
    if (stepping) {
        released.push_back(std::move(p_object));
        return;
    }
    remove(p_object.get());
}

void PhysicsWorld::emit_exit(ObjectID p_receiver, ObjectID p_body) {
    Object* receiver = object_db_get(p_receiver);
    Object* body = object_db_get(p_body);
    if (receiver != nullptr && body != nullptr) {
        receiver->emit_signal("body_exited", body);
    }
}

void PhysicsWorld::step(double p_delta) {
    stepping = true;
    world->stepSimulation(static_cast<btScalar>(p_delta), 0);
    sync_rigid_bodies();
    std::vector<Event> events;
    collect_events(events);
    emit(events);
    stepping = false;
    // Objects whose nodes were freed during the step leave now.
    std::vector<std::unique_ptr<PhysicsObject>> done = std::move(released);
    released.clear();
    for (auto& object : done) {
        remove(object.get());
    }
}

void PhysicsWorld::sync_rigid_bodies() {
    struct Moved {
        ObjectID node;
        Transform3D transform;
        bool sleeping_changed;
    };
    std::vector<Moved> moved;
    for (PhysicsObject* object : objects) {
        btRigidBody* body = object->rigid_body();
        if (object->kind != PhysicsKind::RIGID || body == nullptr) {
            continue;
        }
        const bool sleeping = body->getActivationState() == ISLAND_SLEEPING;
        const bool changed = sleeping != object->was_sleeping;
        object->was_sleeping = sleeping;
        if (body->isActive() || changed) {
            moved.push_back({object->node, from_bullet(body->getWorldTransform()), changed});
        }
    }
    for (const Moved& m : moved) {
        auto* node = Object::cast_to<CollisionObject3D>(object_db_get(m.node));
        if (node == nullptr || !node->is_inside_tree()) {
            continue;
        }
        node->set_global_transform_from_physics_internal(m.transform);
        if (m.sleeping_changed) {
            node->emit_signal("sleeping_state_changed");
        }
    }
}

void PhysicsWorld::collect_events(std::vector<Event>& r_events) {
    for (PhysicsObject* object : objects) {
        object->found.clear();
        object->budget = object->max_contacts;
    }
    const int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        int touching = 0;
        for (int c = 0; c < manifold->getNumContacts(); ++c) {
            touching += manifold->getContactPoint(c).getDistance() <= 0 ? 1 : 0;
        }
        if (touching == 0) {
            continue;
        }
        PhysicsObject* a = object_of(manifold->getBody0());
        PhysicsObject* b = object_of(manifold->getBody1());
        for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
            if (self == nullptr || other == nullptr || other->is_area() || other->node.is_null()) {
                continue;
            }
            if (self->is_area()) {
                if (self->monitoring && (other->layer & self->mask) != 0) {
                    push_unique(self->found, other->node);
                }
            } else if (self->kind == PhysicsKind::RIGID && self->contact_monitor && self->budget > 0) {
                self->budget -= touching;
                push_unique(self->found, other->node);
            }
        }
    }
    for (PhysicsObject* object : objects) {
        if (!receives_events(object) || object->node.is_null()) {
            continue;
        }
        std::vector<ObjectID>& held = object->is_area() ? object->overlaps : object->contacts;
        std::vector<ObjectID> kept;
        for (ObjectID id : held) {
            if (std::find(object->found.begin(), object->found.end(), id) != object->found.end()) {
                kept.push_back(id);
            } else {
                r_events.push_back({object->node, id, false});
            }
        }
        for (ObjectID id : object->found) {
            if (std::find(held.begin(), held.end(), id) == held.end()) {
                kept.push_back(id);
                r_events.push_back({object->node, id, true});
            }
        }
        held = std::move(kept);
    }
}

void PhysicsWorld::emit(const std::vector<Event>& p_events) {
    for (const Event& e : p_events) {
        Object* receiver = object_db_get(e.receiver);
        Object* body = object_db_get(e.body);
        if (receiver == nullptr || body == nullptr) {
            continue;
        }
        auto* receiver_node = Object::cast_to<CollisionObject3D>(receiver);
        PhysicsObject* object = receiver_node != nullptr ? receiver_node->physics_object_internal() : nullptr;
        if (object != nullptr) {
            object->emitting = true;
        }
        receiver->emit_signal(e.entered ? "body_entered" : "body_exited", body);
        // The handler may have freed the receiver.
        if (object != nullptr && object_db_get(e.receiver) == receiver) {
            object->emitting = false;
        }
    }
}

SweepHit PhysicsWorld::sweep(PhysicsObject* p_object, const Transform3D& p_from, const Vector3& p_motion) {
    SweepHit out;
    auto* ghost = btGhostObject::upcast(p_object->object.get());
    if (ghost == nullptr || p_object->world != this || p_motion.is_zero_approx()) {
        return out;
    }
    const btTransform from = to_bullet(p_from);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + to_bullet(p_motion));
    // The ghost's broadphase box covers the whole motion, so that its own list
    // of overlapping objects holds every candidate obstacle.
    btVector3 min_a, max_a, min_b, max_b;
    p_object->compound->getAabb(from, min_a, max_a);
    p_object->compound->getAabb(to, min_b, max_b);
    min_a.setMin(min_b);
    max_a.setMax(max_b);
    const btVector3 slack(0.05f, 0.05f, 0.05f);
    broadphase->setAabb(ghost->getBroadphaseHandle(), min_a - slack, max_a + slack, dispatcher.get());

    MotionCallback callback(ghost, p_object->mask, to_bullet(p_motion));
    for (int i = 0; i < p_object->compound->getNumChildShapes(); ++i) {
        const btCollisionShape* shape = p_object->compound->getChildShape(i);
        if (!shape->isConvex()) {
            continue;
        }
        const btTransform local = p_object->compound->getChildTransform(i);
        ghost->convexSweepTest(static_cast<const btConvexShape*>(shape), from * local, to * local, callback, 0);
    }
    if (!callback.hasHit()) {
        return out;
    }
    out.hit = true;
    out.fraction = callback.m_closestHitFraction;
    out.normal = from_bullet(callback.m_hitNormalWorld).normalized();
    out.position = from_bullet(callback.m_hitPointWorld);
    if (const PhysicsObject* hit = object_of(callback.m_hitCollisionObject)) {
        out.collider = hit->node;
    }
    return out;
}

} // namespace godot::internal
