// Camera3D: the current camera of the viewport and unproject_position.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace godot;

class Camera3DTest : public ::testing::Test {
protected:
    void SetUp() override { headless::set_screen_size(Vector2(800, 600)); }
    void TearDown() override {
        for (Camera3D* c : cameras) {
            memdelete(c);
        }
        headless::set_screen_size(Vector2(1152, 648));
        headless::clear_engine_messages();
    }
    Camera3D* add_camera(const char* p_name) {
        Camera3D* c = memnew(Camera3D);
        c->set_name(p_name);
        cameras.push_back(c);
        headless::root()->add_child(c);
        return c;
    }
    std::vector<Camera3D*> cameras;
};

TEST_F(Camera3DTest, FirstCameraIsCurrentUntilAnotherIsMadeCurrent) {
    Camera3D* a = add_camera("A");
    Camera3D* b = add_camera("B");
    EXPECT_EQ(headless::root()->get_camera_3d(), a);
    EXPECT_TRUE(a->is_current());
    EXPECT_FALSE(b->is_current());
    b->set_current(true);
    EXPECT_EQ(headless::root()->get_camera_3d(), b);
    EXPECT_FALSE(a->is_current());
    // Clearing the current camera hands over to the next one.
    b->set_current(false);
    EXPECT_EQ(headless::root()->get_camera_3d(), a);
    // Leaving the tree hands over too.
    headless::root()->remove_child(a);
    EXPECT_EQ(headless::root()->get_camera_3d(), b);
    EXPECT_TRUE(a->is_current()) << "a camera that left while current stays current";
    headless::root()->add_child(a);
    EXPECT_EQ(headless::root()->get_camera_3d(), a);
}

struct UnprojectCase {
    Vector3 point;
    Vector2 pixel;
};

class Unproject : public Camera3DTest, public ::testing::WithParamInterface<UnprojectCase> {};

TEST_P(Unproject, PinholeWithVerticalFov) {
    Camera3D* camera = add_camera("Eye");
    camera->set_fov(90);
    camera->set_position(Vector3(0, 0, 10));
    Vector2 p = camera->unproject_position(GetParam().point);
    EXPECT_NEAR(p.x, GetParam().pixel.x, 1e-3);
    EXPECT_NEAR(p.y, GetParam().pixel.y, 1e-3);
}

// 90 degrees vertically: at distance 10 the screen spans y -10..10 and x -13.33..13.33.
INSTANTIATE_TEST_SUITE_P(Cases, Unproject,
                         ::testing::Values(UnprojectCase{Vector3(0, 0, 0), Vector2(400, 300)},
                                           UnprojectCase{Vector3(0, 10, 0), Vector2(400, 0)},
                                           UnprojectCase{Vector3(0, -10, 0), Vector2(400, 600)},
                                           UnprojectCase{Vector3(40.0f / 3.0f, 0, 0), Vector2(800, 300)},
                                           UnprojectCase{Vector3(-20.0f / 3.0f, 5, 0), Vector2(200, 150)},
                                           UnprojectCase{Vector3(0, 5, 5), Vector2(400, 0)}));

} // namespace
