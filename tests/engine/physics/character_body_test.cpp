// CharacterBody3D.move_and_slide against real Bullet bodies.
#include "physics_test_support.hpp"

#include <godot_cpp/classes/kinematic_collision3d.hpp>

using namespace godot;

namespace {

constexpr real_t FRAME = 1.0f / 60.0f;

TEST_F(PhysicsTest, CharacterMovesByVelocityOverOnePhysicsFrame) {
    SlidingCharacter* character = add_character("Runner", Vector3(0, 1, 0));
    character->set_velocity(Vector3(3, 0, -6));
    run_physics_frames(1);
    EXPECT_TRUE(character->get_global_position().is_equal_approx(Vector3(3 * FRAME, 1, -6 * FRAME)));
    EXPECT_FALSE(character->collided_last);
    EXPECT_EQ(character->get_slide_collision_count(), 0);
}

TEST_F(PhysicsTest, CharacterSlidingAlongAWallKeepsItsTangentialSpeed) {
    // The wall's face is the plane z = -1.5; the capsule's radius is 0.5.
    StaticBody3D* wall = add_static_box("Wall", Vector3(40, 4, 1), Vector3(0, 1, -2));
    SlidingCharacter* character = add_character("Runner", Vector3(0, 1, 0));
    character->set_velocity(Vector3(5, 0, -5));
    ASSERT_TRUE(run_until([&] { return character->is_on_wall(); }, 60));

    ASSERT_GE(character->get_slide_collision_count(), 1);
    Ref<KinematicCollision3D> hit = character->get_slide_collision(0);
    EXPECT_EQ(hit->get_collider(), wall);
    EXPECT_EQ(hit->get_collision_count(), 1);
    EXPECT_TRUE(hit->get_normal().is_equal_approx(Vector3(0, 0, 1))) << hit->get_normal().z;
    EXPECT_NEAR(hit->get_position().z, -1.5, 0.05);
    EXPECT_FALSE(character->is_on_floor());

    // Along the wall it keeps the full tangential speed and stays off the wall.
    for (int i = 0; i < 10; ++i) {
        const Vector3 before = character->get_global_position();
        character->set_velocity(Vector3(5, 0, -5));
        run_physics_frames(1);
        const Vector3 after = character->get_global_position();
        EXPECT_NEAR(after.x - before.x, 5 * FRAME, 1e-3);
        EXPECT_NEAR(after.z, -1.0, 0.05);
    }
    EXPECT_TRUE(character->collided_last);
    EXPECT_NEAR(character->get_velocity().z, 0, 1e-4) << "the velocity into the wall is slid away";
}

TEST_F(PhysicsTest, CharacterLandsOnTheFloorAndStops) {
    add_static_box("Ground", Vector3(20, 1, 20), Vector3(0, -0.5f, 0));
    SlidingCharacter* character = add_character("Faller", Vector3(0, 3, 0));
    character->set_velocity(Vector3(0, -10, 0));
    ASSERT_TRUE(run_until([&] { return character->is_on_floor(); }, 60));
    EXPECT_NEAR(character->get_global_position().y, 1.0, 0.05) << "standing on y = 0";
    EXPECT_TRUE(character->get_floor_normal().is_equal_approx(Vector3(0, 1, 0)));
    EXPECT_NEAR(character->get_velocity().y, 0, 1e-4);
}

TEST_F(PhysicsTest, CharactersBlockEachOther) {
    SlidingCharacter* a = add_character("A", Vector3(0, 1, 0));
    SlidingCharacter* b = add_character("B", Vector3(3, 1, 0));
    b->moving = false;
    a->set_velocity(Vector3(6, 0, 0));
    ASSERT_TRUE(run_until([&] { return a->collided_last; }, 60));
    EXPECT_EQ(a->get_slide_collision(0)->get_collider(), b);
    EXPECT_NEAR(a->get_global_position().x, 2.0, 0.05);
}

TEST_F(PhysicsTest, MoveAndSlideOutsideTheTreeIsAnError) {
    auto* loose = memnew(SlidingCharacter);
    EXPECT_FALSE(loose->move_and_slide());
    EXPECT_EQ(engine_errors().size(), 1u);
    memdelete(loose);
}

} // namespace
