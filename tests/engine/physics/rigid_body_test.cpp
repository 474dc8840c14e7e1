// RigidBody3D: gravity, sleeping, contact monitoring and teleports.
#include "physics_test_support.hpp"

using namespace godot;

namespace {

TEST_F(PhysicsTest, RigidBodyFallsOntoTheGroundAndSleeps) {
    add_static_box("Ground", Vector3(20, 1, 20), Vector3(0, -0.5f, 0));
    RigidBody3D* ball = add_rigid_sphere("Ball", 0.5f, Vector3(0, 4, 0));
    run_physics_frames(10);
    EXPECT_LT(ball->get_global_position().y, 4.0f);
    EXPECT_LT(ball->get_linear_velocity().y, 0.0f) << "gravity pulls down";
    ASSERT_TRUE(run_until([&] { return ball->is_sleeping(); }, 600));
    EXPECT_NEAR(ball->get_global_position().y, 0.5, 0.05);
    EXPECT_NEAR(ball->get_linear_velocity().length(), 0, 0.1);
}

TEST_F(PhysicsTest, RigidBodyWithoutContactMonitorReportsNothing) {
    add_static_box("Ground", Vector3(20, 1, 20), Vector3(0, -0.5f, 0));
    RigidBody3D* ball = add_rigid_sphere("Ball", 0.5f, Vector3(0, 1, 0));
    record(ball);
    run_physics_frames(60);
    EXPECT_TRUE(recorder->events.empty());
    // Monitoring on but no reported contacts: still nothing.
    ball->set_contact_monitor(true);
    run_physics_frames(10);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(PhysicsTest, SpearWithContactMonitorReportsTheCharacterOnce) {
    add_static_box("Island", Vector3(20, 1, 20), Vector3(0, -0.5f, 0));
    SlidingCharacter* character = add_character("Soldier", Vector3(0, 1, 0));
    character->moving = false;
    RigidBody3D* spear = add_rigid_box("Spear", Vector3(0.1f, 1.5f, 0.1f), Vector3(0, 6, 0));
    spear->set_contact_monitor(true);
    spear->set_max_contacts_reported(4);
    record(spear);
    ASSERT_TRUE(run_until([&] { return !recorder->events.empty(); }, 120));
    EXPECT_EQ(recorder->events[0], "entered:Soldier");
    run_physics_frames(120);
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "entered:Soldier"), 1);
}

TEST_F(PhysicsTest, CodeThatSetsThePositionEachFrameTeleportsTheBody) {
    RigidBody3D* spear = add_rigid_sphere("Spear", 0.2f, Vector3(0, 20, 0));
    for (int i = 1; i <= 30; ++i) {
        const Vector3 p = spear->get_global_position();
        spear->set_global_position(Vector3(i * 0.5f, p.y, -i * 0.25f));
        run_physics_frames(1);
        EXPECT_NEAR(spear->get_global_position().x, i * 0.5f, 1e-3);
        EXPECT_NEAR(spear->get_global_position().z, -i * 0.25f, 1e-3);
    }
    EXPECT_LT(spear->get_global_position().y, 19.0f) << "still falling under gravity";
}

TEST_F(PhysicsTest, GravityScaleZeroFloats) {
    RigidBody3D* ball = add_rigid_sphere("Ball", 0.5f, Vector3(0, 4, 0));
    ball->set_gravity_scale(0);
    run_physics_frames(30);
    EXPECT_NEAR(ball->get_global_position().y, 4, 1e-3);
}

} // namespace
