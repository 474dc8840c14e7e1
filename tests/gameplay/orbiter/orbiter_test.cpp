// Orbiting weapons in the headless engine with the real weapon scene and
// Bullet physics: where the copies stand over time, counts that place nothing,
// the stored settings, and the enemies a copy kills.
#include "gameplay_fixture.hpp"

#include "assets/combat/orbiter.hpp"
#include "assets/enemies/enemy.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using gameplay_test::GameplayTest;

const char* const BLADE = "res://assets/combat/orbiting_blade/orbiting_blade.tscn";
const char* const TROLL = "res://assets/enemies/troll/troll.tscn";
constexpr double PI = 3.141592653589793;

// The angle of a copy on its circle, in [0, 2π).
double angle_of(const godot::Node3D* copy) {
    const godot::Vector3 position = copy->get_position();
    const double angle = std::atan2(position.z, position.x);
    return angle < 0 ? angle + 2 * PI : angle;
}

// The difference of two angles, folded into [-π, π).
double angle_difference(double a, double b) {
    double difference = std::fmod(a - b, 2 * PI);
    if (difference >= PI) {
        difference -= 2 * PI;
    } else if (difference < -PI) {
        difference += 2 * PI;
    }
    return difference;
}

class OrbiterTest : public GameplayTest {
protected:
    // A character (a Node3D under the arena, turned by `yaw`, holding the
    // current camera when asked) with an orbiter of the blade scene under it.
    Orbiter* add_orbiter(int32_t count, double speed, double radius, float yaw = 0, bool camera_current = false,
                         const godot::Vector3& at = godot::Vector3()) {
        hero = memnew(godot::Node3D);
        hero->set_name("Hero");
        hero->set_position(at);
        hero->set_rotation(godot::Vector3(0, yaw, 0));
        arena->add_child(hero);
        if (camera_current) {
            auto* camera = memnew(godot::Camera3D);
            hero->add_child(camera);
            camera->make_current();
        }
        auto* orbiter = memnew(Orbiter);
        orbiter->set("Instance count", count);
        orbiter->set("Orbit speed", speed);
        orbiter->set("Orbit radius", radius);
        orbiter->set("Orbit resource", godot::ResourceLoader::get_singleton()->load(BLADE));
        hero->add_child(orbiter);
        return orbiter;
    }

    godot::Node3D* hero = nullptr;
};

struct AngleCase {
    const char* name;
    int32_t count;
    double speed;
    double radius;
    float yaw;
    bool camera_current;
    int frames;
    // The angle of the first copy after the frames.
    double first_angle;
};

TEST_F(OrbiterTest, CopiesStandEvenlySpacedOnTheCircleAtTheirAngleOverTime) {
    const AngleCase cases[] = {
        {"defaults after one second", 1, 1.0, 1.0, 0, false, 60, 1.0},
        {"three copies after half a second", 3, 2.0, 1.5, 0, false, 30, 1.0},
        {"four slow copies after two seconds", 4, 0.25, 3.0, 0, false, 120, 0.5},
        {"the character's yaw is added", 2, 1.0, 2.0, 0.5f, false, 60, 1.5},
        {"a character with the current camera ignores its yaw", 2, 1.0, 2.0, 0.5f, true, 60, 1.0},
        {"a standing orbit keeps its spacing", 5, 0.0, 1.0, 0, false, 10, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Orbiter* orbiter = add_orbiter(c.count, c.speed, c.radius, c.yaw, c.camera_current);
        const auto& copies = orbiter->get_orbiters();
        ASSERT_EQ(copies.size(), static_cast<size_t>(c.count));
        for (int frame = 0; frame < c.frames; ++frame) {
            physics_frame();
        }
        EXPECT_NEAR(orbiter->get_elapsed_time(), c.frames / 60.0, 1e-9);
        for (size_t i = 0; i < copies.size(); ++i) {
            SCOPED_TRACE(i);
            const double expected = c.first_angle + 2 * PI / c.count * static_cast<double>(i);
            EXPECT_NEAR(angle_difference(angle_of(copies[i]), expected), 0, 1e-5);
            const godot::Vector3 position = copies[i]->get_position();
            EXPECT_NEAR(std::hypot(position.x, position.z), c.radius, 1e-5);
            EXPECT_FLOAT_EQ(position.y, 0);
            // Each copy faces the character: its front (-Z) points at it.
            const godot::Vector3 to_hero =
                (hero->get_global_position() - copies[i]->get_global_position()).normalized();
            const godot::Vector3 front = -copies[i]->get_global_transform().basis.get_column(2);
            EXPECT_NEAR(front.dot(to_hero), 1, 1e-4);
        }
        godot::memdelete(hero);
        hero = nullptr;
        physics_frame();
    }
}

TEST_F(OrbiterTest, ACountOfZeroOrLessPlacesNothing) {
    for (const int32_t count : {0, -1, -7}) {
        SCOPED_TRACE(count);
        headless::clear_engine_messages();
        Orbiter* orbiter = add_orbiter(count, 1.0, 1.0);
        EXPECT_EQ(orbiter->get_instance_count(), 0);
        EXPECT_TRUE(orbiter->get_orbiters().empty());
        EXPECT_EQ(orbiter->get_child_count(), 0);
        for (int frame = 0; frame < 5; ++frame) {
            physics_frame();
        }
        EXPECT_TRUE(headless::engine_messages().empty());
        godot::memdelete(hero);
    }
}

TEST_F(OrbiterTest, NegativeAndNaNSettingsAreStoredAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double given;
        double stored;
    } cases[] = {{2.5, 2.5}, {0.0, 0.0}, {-0.5, 0.0}, {nan, 0.0}, {-std::numeric_limits<double>::infinity(), 0.0}};
    Orbiter* orbiter = memnew(Orbiter);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        orbiter->set_orbit_speed(c.given);
        orbiter->set_orbit_radius(c.given);
        EXPECT_EQ(orbiter->get_orbit_speed(), c.stored);
        EXPECT_EQ(orbiter->get_orbit_radius(), c.stored);
    }
    orbiter->set_instance_count(-4);
    EXPECT_EQ(orbiter->get_instance_count(), 0);
    orbiter->set_is_enabled(false);
    EXPECT_FALSE(orbiter->get("Enabled"));
    godot::memdelete(orbiter);
}

TEST_F(OrbiterTest, WithoutAWeaponSceneThereAreNoCopies) {
    hero = memnew(godot::Node3D);
    arena->add_child(hero);
    auto* orbiter = memnew(Orbiter);
    hero->add_child(orbiter);
    EXPECT_EQ(orbiter->get_instance_count(), 1);
    EXPECT_TRUE(orbiter->get_orbiters().empty());
    physics_frame();
}

TEST_F(OrbiterTest, ANewCountRespacesAtOnceButMakesCopiesOnlyAtTheNextRebuild) {
    Orbiter* orbiter = add_orbiter(2, 0.0, 1.0);
    physics_frame();
    ASSERT_EQ(orbiter->get_orbiters().size(), 2u);
    EXPECT_NEAR(angle_of(orbiter->get_orbiters()[1]), PI, 1e-5);

    orbiter->set_instance_count(4);
    physics_frame();
    ASSERT_EQ(orbiter->get_orbiters().size(), 2u);
    EXPECT_NEAR(angle_of(orbiter->get_orbiters()[1]), PI / 2, 1e-5);

    // A count of zero leaves the copies where they stand.
    const godot::Vector3 before = orbiter->get_orbiters()[1]->get_position();
    orbiter->set_instance_count(0);
    physics_frame();
    EXPECT_EQ(orbiter->get_orbiters()[1]->get_position(), before);

    orbiter->set_instance_count(3);
    orbiter->update_orbiters();
    headless::step(1.0 / 60.0);
    EXPECT_EQ(orbiter->get_orbiters().size(), 3u);
    EXPECT_EQ(orbiter->get_child_count(), 3);
}

TEST_F(OrbiterTest, ACopyKillsTheLiveEnemiesItMeetsOnceAndLeavesTheDeadAlone) {
    set_players(1, {2});
    // A blade 2 units out at the height of a troll's middle, turning at 2 radians a second.
    add_orbiter(1, 2.0, 2.0, 0, false, godot::Vector3(0, 1.2f, 0));
    Enemy* live = add_enemy(TROLL, 5, godot::Vector3(0, 0, 2));
    Enemy* dead = add_enemy(TROLL, 6, godot::Vector3(0, 0, -2));
    dead->die(false);
    drain_outgoing();
    ASSERT_TRUE(run_until([&] { return live->is_dead(); }));
    EXPECT_FALSE(live->get_collision_mask_value(Orbiter::WEAPON_LAYER));
    // Two more turns: the dead are not killed again and nothing more is sent.
    for (int frame = 0; frame < 2 * 190; ++frame) {
        physics_frame();
    }
    EXPECT_EQ(network_test::of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_ENEMY_DIED).size(), 1u);
}

TEST_F(OrbiterTest, InsideTheEditorThereAreNoCopies) {
    headless::set_editor_hint(true);
    Orbiter* orbiter = add_orbiter(3, 1.0, 1.0);
    headless::set_editor_hint(false);
    EXPECT_TRUE(orbiter->get_orbiters().empty());
    EXPECT_EQ(orbiter->get_child_count(), 0);
}

TEST_F(OrbiterTest, ThePlayerCharacterCarriesTwoBladesOnItsOrbiter) {
    godot::Node* character = add_scene("res://assets/characters/roman/roman_soldier.tscn");
    auto* orbiter = character->get_node<Orbiter>(godot::NodePath("Orbiter"));
    ASSERT_NE(orbiter, nullptr);
    ASSERT_EQ(orbiter->get_orbiters().size(), 2u);
    for (int frame = 0; frame < 30; ++frame) {
        physics_frame();
    }
    EXPECT_NEAR(angle_difference(angle_of(orbiter->get_orbiters()[1]), angle_of(orbiter->get_orbiters()[0])), -PI,
                1e-5);
    for (const godot::Node3D* blade : orbiter->get_orbiters()) {
        const godot::Vector3 position = blade->get_position();
        EXPECT_NEAR(std::hypot(position.x, position.z), orbiter->get_orbit_radius(), 1e-5);
    }
}

} // namespace
