// Node3D: local and global transforms, Euler rotation, look_at and visibility.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace godot;

constexpr real_t QUARTER_TURN = static_cast<real_t>(Math::PI / 2);

class Node3DTest : public ::testing::Test {
protected:
    void SetUp() override { headless::clear_engine_messages(); }
    void TearDown() override {
        if (parent != nullptr) {
            memdelete(parent);
        }
        headless::clear_engine_messages();
    }

    // parent at (10, 0, 0) turned a quarter about Y, child one unit along the parent's Z.
    void build(bool p_in_tree) {
        parent = memnew(Node3D);
        parent->set_name("Parent");
        child = memnew(Node3D);
        child->set_name("Child");
        parent->add_child(child);
        parent->set_position(Vector3(10, 0, 0));
        parent->set_rotation(Vector3(0, QUARTER_TURN, 0));
        child->set_position(Vector3(0, 0, 1));
        if (p_in_tree) {
            headless::root()->add_child(parent);
        }
    }

    Node3D* parent = nullptr;
    Node3D* child = nullptr;
};

TEST_F(Node3DTest, GlobalTransformComposesTheParentChain) {
    build(true);
    EXPECT_TRUE(child->get_global_position().is_equal_approx(Vector3(11, 0, 0)));
    EXPECT_TRUE(child->get_global_rotation().is_equal_approx(Vector3(0, QUARTER_TURN, 0)));
    EXPECT_EQ(child->get_parent_node_3d(), parent);
    EXPECT_EQ(parent->get_parent_node_3d(), nullptr) << "the root window is no Node3D";

    // Moving the parent moves the child.
    parent->set_position(Vector3(0, 5, 0));
    EXPECT_TRUE(child->get_global_position().is_equal_approx(Vector3(1, 5, 0)));

    // Setting a global position keeps the parent and changes the local one.
    child->set_global_position(Vector3(0, 5, -2));
    EXPECT_TRUE(child->get_position().is_equal_approx(Vector3(2, 0, 0)));
    EXPECT_TRUE(child->get_global_position().is_equal_approx(Vector3(0, 5, -2)));
}

TEST_F(Node3DTest, RotationAndScaleAreKeptApartFromTheMatrix) {
    build(false);
    child->set_scale(Vector3(2, 3, 4));
    child->set_rotation(Vector3(0.2f, -0.5f, 0.1f));
    EXPECT_TRUE(child->get_scale().is_equal_approx(Vector3(2, 3, 4)));
    EXPECT_TRUE(child->get_rotation().is_equal_approx(Vector3(0.2f, -0.5f, 0.1f)));
    EXPECT_TRUE(child->get_transform().basis.is_equal_approx(
        Basis::from_euler(Vector3(0.2f, -0.5f, 0.1f)).scaled_local(Vector3(2, 3, 4))));

    // A matrix set as a whole gives its rotation and scale back.
    child->set_transform(Transform3D(Basis(Vector3(0, 1, 0), 0.7f).scaled_local(Vector3(3, 3, 3)), Vector3(1, 2, 3)));
    EXPECT_TRUE(child->get_rotation().is_equal_approx(Vector3(0, 0.7f, 0)));
    EXPECT_TRUE(child->get_scale().is_equal_approx(Vector3(3, 3, 3)));
    EXPECT_TRUE(child->get_rotation_degrees().is_equal_approx(Vector3(0, Math::rad_to_deg(0.7f), 0)));
}

TEST_F(Node3DTest, RotateYTurnsInTheParentSpace) {
    build(true);
    child->rotate_y(QUARTER_TURN);
    EXPECT_TRUE(child->get_rotation().is_equal_approx(Vector3(0, QUARTER_TURN, 0)));
    EXPECT_TRUE(child->get_position().is_equal_approx(Vector3(0, 0, 1))) << "rotate_y keeps the position";
    EXPECT_TRUE(child->get_global_rotation().is_equal_approx(Vector3(0, real_t(Math::PI), 0)) ||
                child->get_global_rotation().is_equal_approx(Vector3(0, real_t(-Math::PI), 0)));
}

TEST_F(Node3DTest, GlobalTransformOutsideTheTreeIsAnError) {
    build(false);
    EXPECT_EQ(child->get_global_transform(), Transform3D());
    EXPECT_EQ(engine_errors().size(), 1u);
}

TEST_F(Node3DTest, LookAtPointsMinusZAtTheTargetAndKeepsTheScale) {
    build(true);
    child->set_scale(Vector3(2, 2, 2));
    child->look_at(Vector3(11, 0, 5));
    Transform3D g = child->get_global_transform();
    EXPECT_TRUE((-g.basis.get_column(2)).normalized().is_equal_approx(Vector3(0, 0, 1)));
    EXPECT_TRUE(child->get_scale().is_equal_approx(Vector3(2, 2, 2)));
    EXPECT_TRUE(child->get_global_position().is_equal_approx(Vector3(11, 0, 0)));

    child->look_at(Vector3(11, 0, 5), Vector3(0, 1, 0), true);
    EXPECT_TRUE(child->get_global_transform().basis.get_column(2).normalized().is_equal_approx(Vector3(0, 0, 1)));
    EXPECT_TRUE(engine_errors().empty());
}

struct LookAtErrorCase {
    const char* name;
    bool in_tree;
    Vector3 target;
    Vector3 up;
    const char* message;
};

class LookAtErrors : public Node3DTest, public ::testing::WithParamInterface<LookAtErrorCase> {};

TEST_P(LookAtErrors, ReportAndChangeNothing) {
    const LookAtErrorCase& c = GetParam();
    build(c.in_tree);
    const Transform3D before = child->get_transform();
    child->look_at(c.target, c.up);
    EXPECT_EQ(child->get_transform(), before);
    std::vector<std::string> errors = engine_errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookAtErrors,
    ::testing::Values(LookAtErrorCase{"OutsideTree", false, Vector3(0, 0, 9), Vector3(0, 1, 0), "Node not inside tree"},
                      LookAtErrorCase{"OwnPosition", true, Vector3(11, 0, 0), Vector3(0, 1, 0), "same position"},
                      LookAtErrorCase{"StraightUp", true, Vector3(11, 7, 0), Vector3(0, 1, 0), "are aligned"},
                      LookAtErrorCase{"StraightDown", true, Vector3(11, -3, 0), Vector3(0, 1, 0), "are aligned"},
                      LookAtErrorCase{"ZeroUp", true, Vector3(0, 0, 0), Vector3(), "up vector can't be zero"}),
    [](const auto& p_info) { return std::string(p_info.param.name); });

TEST_F(Node3DTest, VisibilityFollowsTheParents) {
    build(true);
    EXPECT_TRUE(child->is_visible_in_tree());
    parent->hide();
    EXPECT_TRUE(child->is_visible());
    EXPECT_FALSE(child->is_visible_in_tree());
    parent->show();
    child->set_visible(false);
    EXPECT_FALSE(child->is_visible_in_tree());
}

} // namespace
