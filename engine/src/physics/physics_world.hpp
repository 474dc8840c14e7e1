#pragma once
// One Bullet world per scene tree: collision objects, broadphase filtering by
// collision layer and mask, the fixed step, and the queries of moving bodies.
// Main thread only, like the scene tree. Not installed.

#include "physics/physics_object.hpp"

#include <godot_cpp/variant/vector3.hpp>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace godot {
class SceneTree;
}

namespace godot::internal {

// The first obstacle met by a body swept along a motion.
struct SweepHit {
    bool hit = false;
    real_t fraction = 1; // of the motion travelled before the contact
    Vector3 position;
    Vector3 normal; // pointing away from the obstacle
    ObjectID collider;
};

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of a tree, made on first use; null while a tree has none.
    static PhysicsWorld& of(SceneTree* p_tree);
    static PhysicsWorld* find(SceneTree* p_tree);
    // One fixed step of the tree's world, its signals, then the removals it deferred.
    static void step_tree(SceneTree* p_tree, double p_delta);
    // Gravity of every world, those made from now on included (the engine's
    // default: 9.8 down; a project may set physics/3d/default_gravity).
    static void set_default_gravity(const Vector3& p_gravity);
    void set_gravity(const Vector3& p_gravity);

    // Adds an object with shapes; removes one, with p_report emitting the exits
    // that areas and contact monitors owe. Both are no-ops when already done.
    void add(PhysicsObject* p_object);
    void remove(PhysicsObject* p_object, bool p_report = true);
    // Takes over an object whose node is gone; freed at the end of the step.
    void release(std::unique_ptr<PhysicsObject> p_object);
    bool is_stepping() const { return stepping; }
    size_t object_count() const { return objects.size(); }

    // Sweeps the convex shapes of a character from p_from along p_motion
    // against the bodies its mask selects (areas are never obstacles).
    SweepHit sweep(PhysicsObject* p_object, const Transform3D& p_from, const Vector3& p_motion);

    btDiscreteDynamicsWorld& bullet() { return *world; }
    Vector3 get_gravity() const { return gravity; }

private:
    struct Event {
        ObjectID receiver;
        ObjectID body;
        bool entered;
    };

    void step(double p_delta);
    void sync_rigid_bodies();
    void collect_events(std::vector<Event>& r_events);
    void emit(const std::vector<Event>& p_events);
    void emit_exit(ObjectID p_receiver, ObjectID p_body);

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btOverlapFilterCallback> filter;
    std::unique_ptr<btGhostPairCallback> ghost_pairs;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<PhysicsObject*> objects; // in the Bullet world
    std::vector<std::unique_ptr<PhysicsObject>> released;
    Vector3 gravity;
    bool stepping = false;
};

} // namespace godot::internal
