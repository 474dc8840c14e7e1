// Node2D: from a node's space to the canvas and back through its Node2D parents.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/core/math.hpp>

#include <gtest/gtest.h>

namespace {

using namespace godot;

struct PlacementCase {
    const char* what;
    Vector2 parent_position;
    real_t parent_rotation;
    Vector2 parent_scale;
    Vector2 child_position;
    Vector2 local_point;
    Vector2 global_point;
};

class Node2DPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Node2DPlacementTest, ToGlobalAndBack) {
    const PlacementCase& c = GetParam();
    Node2D* parent = memnew(Node2D);
    Node2D* child = memnew(Node2D);
    parent->add_child(child);
    parent->set_position(c.parent_position);
    parent->set_rotation(c.parent_rotation);
    parent->set_scale(c.parent_scale);
    child->set_position(c.child_position);
    const Vector2 global = child->to_global(c.local_point);
    EXPECT_NEAR(global.x, c.global_point.x, 1e-4) << c.what;
    EXPECT_NEAR(global.y, c.global_point.y, 1e-4) << c.what;
    const Vector2 back = child->to_local(c.global_point);
    EXPECT_NEAR(back.x, c.local_point.x, 1e-4) << c.what;
    EXPECT_NEAR(back.y, c.local_point.y, 1e-4) << c.what;
    memdelete(parent);
}

INSTANTIATE_TEST_SUITE_P(Placements, Node2DPlacementTest,
                         ::testing::Values(PlacementCase{"moved", Vector2(10, 20), 0, Vector2(1, 1), Vector2(1, 2),
                                                         Vector2(3, 4), Vector2(14, 26)},
                                           PlacementCase{"scaled", Vector2(0, 0), 0, Vector2(2, 3), Vector2(1, 1),
                                                         Vector2(1, 1), Vector2(4, 6)},
                                           // y points down on the canvas: a quarter turn takes +x to +y.
                                           PlacementCase{"turned", Vector2(100, 0), static_cast<real_t>(Math::PI / 2),
                                                         Vector2(1, 1), Vector2(10, 0), Vector2(0, 0),
                                                         Vector2(100, 10)},
                                           PlacementCase{"all three", Vector2(5, 5), static_cast<real_t>(Math::PI),
                                                         Vector2(2, 2), Vector2(1, 0), Vector2(0, 1), Vector2(3, 3)}));

TEST(Node2DTest, GlobalPositionFollowsTheParent) {
    Node2D* parent = memnew(Node2D);
    Node2D* child = memnew(Node2D);
    parent->add_child(child);
    parent->set_position(Vector2(50, 50));
    parent->set_scale(Vector2(2, 2));
    child->set_global_position(Vector2(70, 30));
    EXPECT_EQ(child->get_position(), Vector2(10, -10));
    EXPECT_EQ(child->get_global_position(), Vector2(70, 30));
    memdelete(parent);
}

} // namespace
