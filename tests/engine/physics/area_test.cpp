// Area3D: enter and exit in the physics step, on removal, with monitoring off.
#include "physics_test_support.hpp"

#include <godot_cpp/classes/window.hpp>

using namespace godot;

namespace {

using Events = std::vector<std::string>;

TEST_F(PhysicsTest, AreaReportsABodyCrossingItInOrder) {
    Area3D* area = add_area_box("Zone", Vector3(2, 2, 2), Vector3(0, 1, 0));
    record(area);
    SlidingCharacter* character = add_character("Runner", Vector3(-5, 1, 0));
    character->set_velocity(Vector3(6, 0, 0));
    ASSERT_TRUE(run_until([&] { return recorder->events.size() == 1; }, 120));
    EXPECT_EQ(recorder->events, Events{"entered:Runner"});
    EXPECT_EQ(area->get_overlapping_bodies().size(), 1);
    EXPECT_TRUE(area->overlaps_body(character));
    ASSERT_TRUE(run_until([&] { return character->get_global_position().x > 5; }, 120));
    EXPECT_EQ(recorder->events, (Events{"entered:Runner", "exited:Runner"}));
    EXPECT_FALSE(area->has_overlapping_bodies());
}

TEST_F(PhysicsTest, AreaReportsABodyLeavingTheTreeAtOnce) {
    Area3D* area = add_area_box("Zone", Vector3(4, 4, 4), Vector3(0, 0, 0));
    record(area);
    SlidingCharacter* character = add_character("Runner", Vector3(0, 0, 0));
    run_physics_frames(1);
    ASSERT_EQ(recorder->events, Events{"entered:Runner"});
    scene->remove_child(character);
    EXPECT_EQ(recorder->events, (Events{"entered:Runner", "exited:Runner"}));
    scene->add_child(character);
    run_physics_frames(1);
    EXPECT_EQ(recorder->events.back(), "entered:Runner");
}

TEST_F(PhysicsTest, AreaLeavingTheTreeOrStoppingMonitoringReportsExits) {
    Area3D* area = add_area_box("Zone", Vector3(4, 4, 4), Vector3(0, 0, 0));
    record(area);
    add_rigid_sphere("Ball", 0.3f, Vector3(0, 0, 0))->set_gravity_scale(0);
    run_physics_frames(1);
    ASSERT_EQ(recorder->events, Events{"entered:Ball"});
    area->set_monitoring(false);
    EXPECT_EQ(recorder->events, (Events{"entered:Ball", "exited:Ball"}));
    run_physics_frames(2);
    EXPECT_EQ(recorder->events.size(), 2u) << "nothing is reported while monitoring is off";
    area->set_monitoring(true);
    run_physics_frames(1);
    EXPECT_EQ(recorder->events.back(), "entered:Ball");
    scene->remove_child(area);
    EXPECT_EQ(recorder->events.back(), "exited:Ball");
    memdelete(area);
}

TEST_F(PhysicsTest, AreaReportsExitWhenTheBodysLayerStopsMatching) {
    Area3D* area = add_area_box("Zone", Vector3(4, 4, 4), Vector3(0, 0, 0));
    record(area);
    SlidingCharacter* character = add_character("Enemy", Vector3(0, 0, 0));
    run_physics_frames(1);
    ASSERT_EQ(recorder->events, Events{"entered:Enemy"});
    character->set_collision_layer(32);
    run_physics_frames(1);
    EXPECT_EQ(recorder->events, (Events{"entered:Enemy", "exited:Enemy"}));
    character->set_collision_layer_value(1, true);
    run_physics_frames(1);
    EXPECT_EQ(recorder->events.back(), "entered:Enemy");
}

TEST_F(PhysicsTest, FreeingBodiesInsideTheStepsSignalsIsSafe) {
    Area3D* area = add_area_box("Zone", Vector3(6, 6, 6), Vector3(0, 0, 0));
    record(area);
    recorder->free_on_enter = true;
    add_character("A", Vector3(0, 0, 0));
    add_rigid_sphere("B", 0.3f, Vector3(1, 0, 0))->set_gravity_scale(0);
    add_character("C", Vector3(-1, 0, 1));
    run_physics_frames(3);
    ASSERT_EQ(recorder->events.size(), 6u);
    for (const char* name : {"A", "B", "C"}) {
        auto entered = std::find(recorder->events.begin(), recorder->events.end(), std::string("entered:") + name);
        ASSERT_NE(entered, recorder->events.end()) << name;
        EXPECT_EQ(*(entered + 1), std::string("exited:") + name) << "freed in its handler, it leaves at once";
    }
    EXPECT_FALSE(area->has_overlapping_bodies());
    EXPECT_EQ(scene->get_child_count(), 2) << "the recorder and the area remain";
}

} // namespace
