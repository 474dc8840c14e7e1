// Collision layers and masks: the numbered accessors and who meets whom.
#include "physics_test_support.hpp"

using namespace godot;

namespace {

TEST_F(PhysicsTest, LayerNumbersRunFromOneToThirtyTwo) {
    StaticBody3D* body = add_static_box("Box", Vector3(1, 1, 1), Vector3());
    body->set_collision_mask(0b11111);
    body->set_collision_mask_value(5, false);
    EXPECT_EQ(body->get_collision_mask(), 0b1111u);
    body->set_collision_layer_value(32, true);
    EXPECT_EQ(body->get_collision_layer(), 0x80000001u);
    EXPECT_TRUE(body->get_collision_layer_value(32));
    EXPECT_TRUE(engine_errors().empty());

    for (int32_t bad : {0, 33, -1}) {
        headless::clear_engine_messages();
        body->set_collision_mask_value(bad, true);
        body->set_collision_layer_value(bad, true);
        EXPECT_FALSE(body->get_collision_mask_value(bad));
        EXPECT_EQ(engine_errors().size(), 3u) << bad;
    }
    EXPECT_EQ(body->get_collision_mask(), 0b1111u);
    EXPECT_EQ(body->get_collision_layer(), 0x80000001u);
}

struct FilterCase {
    const char* name;
    uint32_t area_mask;
    uint32_t body_layer;
    uint32_t body_mask;
    bool detected;
};

class AreaFilter : public PhysicsTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AreaFilter, DetectsBodiesOnTheLayersOfItsMask) {
    const FilterCase& c = GetParam();
    Area3D* area = add_area_box("Zone", Vector3(4, 4, 4), Vector3());
    area->set_collision_mask(c.area_mask);
    SlidingCharacter* character = add_character("Body", Vector3());
    character->set_collision_layer(c.body_layer);
    character->set_collision_mask(c.body_mask);
    run_physics_frames(2);
    EXPECT_EQ(area->overlaps_body(character), c.detected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AreaFilter,
                         ::testing::Values(FilterCase{"SameLayer", 1, 1, 1, true},
                                           FilterCase{"OtherLayer", 2, 1, 1, false},
                                           FilterCase{"OneSharedBit", 0b110, 0b100, 0, true},
                                           FilterCase{"BodyMaskDoesNotCount", 2, 1, 2, false},
                                           FilterCase{"DisabledEnemyLayer", 1, 32, 1, false},
                                           FilterCase{"HighLayer", 0x80000000u, 0x80000000u, 0, true}),
                         [](const auto& p_info) { return std::string(p_info.param.name); });

struct BlockCase {
    const char* name;
    uint32_t mover_mask;
    uint32_t wall_layer;
    bool blocked;
};

class MotionFilter : public PhysicsTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(MotionFilter, AMoverMeetsTheLayersOfItsMask) {
    const BlockCase& c = GetParam();
    StaticBody3D* wall = add_static_box("Wall", Vector3(10, 4, 1), Vector3(0, 1, -2));
    wall->set_collision_layer(c.wall_layer);
    wall->set_collision_mask(0);
    SlidingCharacter* character = add_character("Runner", Vector3(0, 1, 0));
    character->set_collision_mask(c.mover_mask);
    character->set_velocity(Vector3(0, 0, -6));
    run_physics_frames(60);
    EXPECT_EQ(character->get_global_position().z > -1.1f, c.blocked) << character->get_global_position().z;
}

INSTANTIATE_TEST_SUITE_P(Cases, MotionFilter,
                         ::testing::Values(BlockCase{"SameLayer", 1, 1, true}, BlockCase{"OtherLayer", 2, 1, false},
                                           BlockCase{"SharedBit", 0b1010, 0b0010, true},
                                           BlockCase{"EmptyMask", 0, 1, false}),
                         [](const auto& p_info) { return std::string(p_info.param.name); });

TEST_F(PhysicsTest, ASpearKeptOffLayerFiveFallsThroughTheEnemy) {
    // The falling spear's rule: after a kill, the enemy no longer meets layer 5.
    SlidingCharacter* enemy = add_character("Enemy", Vector3(0, 1, 0));
    enemy->moving = false;
    enemy->set_collision_mask(0b10001);
    RigidBody3D* spear = add_rigid_box("Spear", Vector3(0.1f, 1, 0.1f), Vector3(0, 4, 0));
    spear->set_collision_layer(0b10000);
    spear->set_collision_mask(0);
    enemy->set_collision_layer(0);
    enemy->set_collision_mask_value(5, false);
    run_physics_frames(90);
    EXPECT_LT(spear->get_global_position().y, -2.0f) << "nothing holds the spear";
}

} // namespace
