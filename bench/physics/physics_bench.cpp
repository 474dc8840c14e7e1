// Physics frames per second of one scene, built twice:
//   NodeLayer:  engine nodes on the headless engine (CharacterBody3D.move_and_slide
//               in _physics_process, RigidBody3D, Area3D), one frame per iteration;
//   BareBullet: the same Bullet objects, sweeps and step driven directly, with the
//               same slide loop and overlap bookkeeping, no nodes.
// The scene: a ground, 4 players walking circles, 100 enemies walking to them
// (pressed to the floor, so every move sweeps into it and slides), 20 rigid
// spheres dropped again once they land, and 50 monitoring areas.
// At the end the run prints the node layer's rate as a fraction of bare Bullet's.
//
//   build/default/bench/physics/physics_bench

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/rigid_body3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <headless/runtime.hpp>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace godot;

constexpr double STEP = 1.0 / 60.0;
constexpr int PLAYERS = 4;
constexpr int ENEMIES = 100;
constexpr int ROCKS = 20;
constexpr int AREAS = 50;
constexpr int MAX_SLIDES = 6;
constexpr float SAFE_MARGIN = 0.001f;
constexpr float CAPSULE_RADIUS = 0.4f;
constexpr float CAPSULE_HEIGHT = 1.8f;
constexpr float ROCK_RADIUS = 0.3f;

// ---- the scene's layout and movement, shared by both builds ----------------------

Vector3 player_start(int p_i) { return Vector3(static_cast<float>(p_i * 6 - 9), 0.95f, 0.0f); }
Vector3 enemy_start(int p_i) {
    return Vector3(static_cast<float>(p_i % 10) * 3.0f - 14.0f, 0.95f, static_cast<float>(p_i / 10) * 3.0f - 14.0f);
}
Vector3 rock_drop(int p_i) {
    return Vector3(static_cast<float>(p_i % 5) * 4.0f - 8.0f, 8.0f + static_cast<float>(p_i % 4),
                   static_cast<float>(p_i / 5) * 4.0f - 6.0f);
}
Vector3 area_place(int p_i) {
    return Vector3(static_cast<float>(p_i % 10) * 3.5f - 16.0f, 1.0f, static_cast<float>(p_i / 10) * 6.0f - 12.0f);
}

// Players walk circles; enemies walk to a player, pressed to the floor.
Vector3 player_velocity(int p_i, uint64_t p_frame) {
    const float angle = static_cast<float>(p_frame) * 0.02f + static_cast<float>(p_i);
    return Vector3(std::cos(angle) * 5.0f, -2.0f, std::sin(angle) * 5.0f);
}
Vector3 enemy_velocity(const Vector3& p_from, const Vector3& p_target) {
    Vector3 to = p_target - p_from;
    to.y = 0;
    const Vector3 flat = to.length() > 0.5f ? to.normalized() * 3.0f : Vector3();
    return Vector3(flat.x, -2.0f, flat.z);
}

// ---- the node layer ---------------------------------------------------------------

class BenchScene;

class Walker : public CharacterBody3D {
    GDCLASS(Walker, CharacterBody3D)

public:
    void _physics_process(double) override;
    BenchScene* scene = nullptr;
    int index = 0;
    bool player = false;

protected:
    static void _bind_methods() {}
};

// Owns the scene's nodes; drops the rocks again once they land.
class BenchScene : public Node3D {
    GDCLASS(BenchScene, Node3D)

public:
    void _physics_process(double) override {
        ++frame;
        for (int i = 0; i < ROCKS; ++i) {
            if (rocks[i]->get_global_position().y < 1.0f) {
                rocks[i]->set_global_position(rock_drop(i));
                rocks[i]->set_linear_velocity(Vector3());
            }
        }
    }
    std::array<Walker*, PLAYERS> players{};
    std::array<RigidBody3D*, ROCKS> rocks{};
    uint64_t frame = 0;

protected:
    static void _bind_methods() {}
};

void Walker::_physics_process(double) {
    set_velocity(player
                     ? player_velocity(index, scene->frame)
                     : enemy_velocity(get_global_position(), scene->players[index % PLAYERS]->get_global_position()));
    move_and_slide();
}

template <typename T>
T* with_shape(T* p_body, const Ref<Shape3D>& p_shape, const Vector3& p_at) {
    auto* shape = memnew(CollisionShape3D);
    shape->set_shape(p_shape);
    p_body->add_child(shape);
    p_body->set_position(p_at);
    return p_body;
}

BenchScene* build_node_scene() {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<Walker>();
        ClassDB::register_class<BenchScene>();
        registered = true;
    }
    auto* scene = memnew(BenchScene);
    Ref<BoxShape3D> ground_box;
    ground_box.instantiate();
    ground_box->set_size(Vector3(200, 1, 200));
    scene->add_child(with_shape(memnew(StaticBody3D), ground_box, Vector3(0, -0.5f, 0)));
    Ref<CapsuleShape3D> capsule;
    capsule.instantiate();
    capsule->set_radius(CAPSULE_RADIUS);
    capsule->set_height(CAPSULE_HEIGHT);
    for (int i = 0; i < PLAYERS + ENEMIES; ++i) {
        const bool player = i < PLAYERS;
        auto* walker = with_shape(memnew(Walker), capsule, player ? player_start(i) : enemy_start(i - PLAYERS));
        walker->scene = scene;
        walker->player = player;
        walker->index = player ? i : i - PLAYERS;
        scene->add_child(walker);
        if (player) {
            scene->players[i] = walker;
        }
    }
    Ref<SphereShape3D> sphere;
    sphere.instantiate();
    sphere->set_radius(ROCK_RADIUS);
    for (int i = 0; i < ROCKS; ++i) {
        scene->rocks[i] = with_shape(memnew(RigidBody3D), sphere, rock_drop(i));
        scene->add_child(scene->rocks[i]);
    }
    Ref<BoxShape3D> area_box;
    area_box.instantiate();
    area_box->set_size(Vector3(2, 2, 2));
    for (int i = 0; i < AREAS; ++i) {
        scene->add_child(with_shape(memnew(Area3D), area_box, area_place(i)));
    }
    return scene;
}

// ---- bare Bullet --------------------------------------------------------------------

btVector3 bt(const Vector3& p_v) { return btVector3(p_v.x, p_v.y, p_v.z); }
Vector3 gd(const btVector3& p_v) { return Vector3(p_v.x(), p_v.y(), p_v.z()); }

// The same pairing rule as the node layer: either mask holds the other's layer;
// static bodies never meet.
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

// The closest obstacle the motion goes into, never the mover nor an area.
struct MotionCallback : btCollisionWorld::ClosestConvexResultCallback {
    MotionCallback(const btCollisionObject* p_self, const btVector3& p_motion)
        : ClosestConvexResultCallback(btVector3(0, 0, 0), p_motion), self(p_self), motion(p_motion) {}
    bool needsCollision(btBroadphaseProxy* p_proxy) const override {
        const auto* other = static_cast<const btCollisionObject*>(p_proxy->m_clientObject);
        return other != self && other->hasContactResponse() && (p_proxy->m_collisionFilterGroup & 1) != 0;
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
    btVector3 motion;
};

class BareWorld {
public:
    BareWorld()
        : dispatcher(&configuration),
          world(&dispatcher, &broadphase, &solver, &configuration),
          ground_shape(btVector3(100, 0.5f, 100)),
          capsule(CAPSULE_RADIUS, CAPSULE_HEIGHT - 2 * CAPSULE_RADIUS),
          sphere(ROCK_RADIUS),
          area_box(btVector3(1, 1, 1)) {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_pairs);
        world.setGravity(btVector3(0, -9.8f, 0));
        add_compound(ground_shape, btTransform::getIdentity());
        btRigidBody::btRigidBodyConstructionInfo ground_info(0, nullptr, compounds.back().get());
        ground_info.m_friction = 1.0f;
        ground = std::make_unique<btRigidBody>(ground_info);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
        world.addRigidBody(ground.get(), 1, 1);
        for (int i = 0; i < PLAYERS + ENEMIES; ++i) {
            auto ghost = std::make_unique<btGhostObject>();
            add_compound(capsule, btTransform::getIdentity());
            ghost->setCollisionShape(compounds.back().get());
            ghost->setCollisionFlags((ghost->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                     btCollisionObject::CF_KINEMATIC_OBJECT);
            ghost->setActivationState(DISABLE_DEACTIVATION);
            const Vector3 at = i < PLAYERS ? player_start(i) : enemy_start(i - PLAYERS);
            ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(at)));
            world.addCollisionObject(ghost.get(), 1, 1);
            walkers.push_back(std::move(ghost));
        }
        for (int i = 0; i < ROCKS; ++i) {
            add_compound(sphere, btTransform::getIdentity());
            btVector3 inertia;
            compounds.back()->calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, compounds.back().get(), inertia);
            info.m_friction = 1.0f;
            info.m_linearDamping = 0.1f;
            info.m_angularDamping = 0.1f;
            auto rock = std::make_unique<btRigidBody>(info);
            rock->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(rock_drop(i))));
            world.addRigidBody(rock.get(), 1, 1);
            rock->setGravity(btVector3(0, -9.8f, 0));
            rocks.push_back(std::move(rock));
        }
        for (int i = 0; i < AREAS; ++i) {
            auto area = std::make_unique<btCollisionObject>();
            add_compound(area_box, btTransform::getIdentity());
            area->setCollisionShape(compounds.back().get());
            area->setCollisionFlags((area->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                    btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            area->setActivationState(DISABLE_DEACTIVATION);
            area->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(area_place(i))));
            area->setUserIndex(i);
            world.addCollisionObject(area.get(), 1, 1);
            areas.push_back(std::move(area));
        }
        overlaps.resize(AREAS);
    }
    ~BareWorld() {
        for (auto& area : areas) {
            world.removeCollisionObject(area.get());
        }
        for (auto& rock : rocks) {
            world.removeRigidBody(rock.get());
        }
        for (auto& walker : walkers) {
            world.removeCollisionObject(walker.get());
        }
        world.removeRigidBody(ground.get());
    }

    // One physics frame: the step, the areas' overlaps, then the walkers and the drops.
    void frame() {
        world.stepSimulation(static_cast<btScalar>(STEP), 0);
        update_overlaps();
        ++frames;
        for (int i = 0; i < ROCKS; ++i) {
            if (rocks[i]->getWorldTransform().getOrigin().y() < 1.0f) {
                rocks[i]->setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(rock_drop(i))));
                rocks[i]->setLinearVelocity(btVector3(0, 0, 0));
                rocks[i]->activate(true);
            }
        }
        for (int i = 0; i < PLAYERS + ENEMIES; ++i) {
            const Vector3 at = gd(walkers[i]->getWorldTransform().getOrigin());
            const Vector3 velocity =
                i < PLAYERS ? player_velocity(i, frames)
                            : enemy_velocity(at, gd(walkers[(i - PLAYERS) % PLAYERS]->getWorldTransform().getOrigin()));
            move_and_slide(*walkers[i], velocity);
        }
    }

private:
    void add_compound(btCollisionShape& p_shape, const btTransform& p_local) {
        auto compound = std::make_unique<btCompoundShape>(false, 1);
        compound->addChildShape(p_local, &p_shape);
        compounds.push_back(std::move(compound));
    }

    bool sweep(btGhostObject& p_ghost, const btTransform& p_from, const btVector3& p_motion, float& r_fraction,
               btVector3& r_normal) {
        btTransform to = p_from;
        to.setOrigin(p_from.getOrigin() + p_motion);
        auto* compound = static_cast<btCompoundShape*>(p_ghost.getCollisionShape());
        btVector3 min_a, max_a, min_b, max_b;
        compound->getAabb(p_from, min_a, max_a);
        compound->getAabb(to, min_b, max_b);
        min_a.setMin(min_b);
        max_a.setMax(max_b);
        const btVector3 slack(0.05f, 0.05f, 0.05f);
        broadphase.setAabb(p_ghost.getBroadphaseHandle(), min_a - slack, max_a + slack, &dispatcher);
        MotionCallback callback(&p_ghost, p_motion);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btTransform local = compound->getChildTransform(i);
            p_ghost.convexSweepTest(static_cast<const btConvexShape*>(compound->getChildShape(i)), p_from * local,
                                    to * local, callback, 0);
        }
        if (!callback.hasHit()) {
            return false;
        }
        r_fraction = callback.m_closestHitFraction;
        r_normal = callback.m_hitNormalWorld.normalized();
        return true;
    }

    void move_and_slide(btGhostObject& p_ghost, Vector3 p_velocity) {
        btTransform transform = p_ghost.getWorldTransform();
        const btVector3 first_motion = bt(p_velocity * static_cast<real_t>(STEP));
        btVector3 motion = first_motion;
        for (int slide = 0; slide < MAX_SLIDES && !motion.fuzzyZero(); ++slide) {
            float fraction = 1;
            btVector3 normal;
            if (!sweep(p_ghost, transform, motion, fraction, normal)) {
                transform.getOrigin() += motion;
                break;
            }
            transform.getOrigin() += motion * fraction + normal * SAFE_MARGIN;
            const btVector3 remainder = motion * (1 - fraction);
            motion = remainder - normal * remainder.dot(normal);
            if (motion.dot(first_motion) <= 0) {
                break;
            }
        }
        p_ghost.setWorldTransform(transform);
    }

    // Which bodies each area touches, from the contact manifolds.
    void update_overlaps() {
        for (auto& list : overlaps) {
            list.clear();
        }
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
            bool touching = false;
            for (int c = 0; c < manifold->getNumContacts() && !touching; ++c) {
                touching = manifold->getContactPoint(c).getDistance() <= 0;
            }
            if (!touching) {
                continue;
            }
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            for (auto [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
                if (!self->hasContactResponse() && other->hasContactResponse()) {
                    auto& list = overlaps[static_cast<size_t>(self->getUserIndex())];
                    if (std::find(list.begin(), list.end(), other) == list.end()) {
                        list.push_back(other);
                    }
                }
            }
        }
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    LayerFilter filter;
    btGhostPairCallback ghost_pairs;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape ground_shape;
    btCapsuleShape capsule;
    btSphereShape sphere;
    btBoxShape area_box;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::unique_ptr<btRigidBody> ground;
    std::vector<std::unique_ptr<btGhostObject>> walkers;
    std::vector<std::unique_ptr<btRigidBody>> rocks;
    std::vector<std::unique_ptr<btCollisionObject>> areas;
    std::vector<std::vector<const btCollisionObject*>> overlaps;
    uint64_t frames = 0;
};

// ---- the benchmarks -------------------------------------------------------------------

// Physics frames per second of the longest run of each case.
double node_layer_rate = 0;
double bare_rate = 0;

template <typename F>
void measure(benchmark::State& p_state, double& r_rate, F&& p_frame) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : p_state) {
        p_frame();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > 0) {
        r_rate = static_cast<double>(p_state.iterations()) / seconds;
    }
    p_state.counters["physics_fps"] =
        benchmark::Counter(static_cast<double>(p_state.iterations()), benchmark::Counter::kIsRate);
}

void NodeLayer(benchmark::State& p_state) {
    headless::set_print_engine_messages(false);
    headless::initialize();
    headless::use_fixed_clock(60.0);
    BenchScene* scene = build_node_scene();
    headless::root()->add_child(scene);
    for (int i = 0; i < 120; ++i) {
        headless::step(STEP); // past the first landings
    }
    measure(p_state, node_layer_rate, [] { headless::step(STEP); });
    // The scene must have run as built: walkers on the floor, no engine errors.
    if (headless::engine_error_count() > 0 || std::fabs(scene->players[0]->get_global_position().y - 0.95f) > 0.1f) {
        p_state.SkipWithError("the node scene did not run as built");
    }
    memdelete(scene);
    headless::shutdown();
}
BENCHMARK(NodeLayer)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BareBullet(benchmark::State& p_state) {
    BareWorld world;
    for (int i = 0; i < 120; ++i) {
        world.frame();
    }
    measure(p_state, bare_rate, [&world] { world.frame(); });
}
BENCHMARK(BareBullet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (node_layer_rate > 0 && bare_rate > 0) {
        std::printf(
            "node layer: %.0f physics frames/s, bare Bullet: %.0f physics frames/s, ratio %.2fx (aim >= 0.70x)\n",
            node_layer_rate, bare_rate, node_layer_rate / bare_rate);
    }
    return 0;
}
