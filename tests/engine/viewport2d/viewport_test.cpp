// The viewport: its camera, its visible rectangle, "size_changed" when the
// window is resized, and the host's window options.
#include "engine_test_environment.hpp"
#include "host_options.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <gtest/gtest.h>

namespace {

using namespace godot;

class ViewportTest : public ::testing::Test {
protected:
    void TearDown() override {
        headless::set_screen_size(Vector2(1152, 648));
        headless::clear_engine_messages();
    }
};

TEST_F(ViewportTest, TheCurrentCameraIsReachedThroughTheBoundMethod) {
    EXPECT_EQ(Object::cast_to<Camera3D>(static_cast<Object*>(headless::root()->call("get_camera_3d"))), nullptr);
    Camera3D* camera = memnew(Camera3D);
    headless::root()->add_child(camera);
    EXPECT_EQ(Object::cast_to<Camera3D>(static_cast<Object*>(headless::root()->call("get_camera_3d"))), camera);
    memdelete(camera);
}

TEST_F(ViewportTest, AResizedWindowChangesTheVisibleRectAndSaysSoOnce) {
    RecorderNode* recorder = make_node("Recorder");
    headless::root()->add_child(recorder);
    headless::root()->connect("size_changed", Callable(recorder, "note_timer"));
    callback_log().clear();
    headless::set_screen_size(Vector2(800, 480));
    headless::set_screen_size(Vector2(800, 480)); // the same size: no signal
    EXPECT_EQ(headless::root()->get_visible_rect().size, Vector2(800, 480));
    EXPECT_EQ(headless::root()->get_visible_rect().position, Vector2());
    EXPECT_EQ(callback_log(), (std::vector<std::string>{"Recorder:timer"}));
    memdelete(recorder);
}

struct OptionCase {
    std::vector<std::string> args;
    bool accepted;
    int width; // of --resolution, or of the first --resize-at
    int height;
    long after_frame; // of the first --resize-at, -1 when none
};

class WindowOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(WindowOptionTest, Parsed) {
    const OptionCase& c = GetParam();
    std::string error;
    auto options = parse_host_options(c.args, error);
    ASSERT_EQ(options.has_value(), c.accepted) << error;
    if (!c.accepted) {
        EXPECT_FALSE(error.empty());
        return;
    }
    const WindowSize size = c.after_frame >= 0 ? options->resizes.at(0).size : options->resolution.value();
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    if (c.after_frame >= 0) {
        EXPECT_EQ(options->resizes.at(0).after_frame, c.after_frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, WindowOptionTest,
                         ::testing::Values(OptionCase{{"--resolution", "800x600"}, true, 800, 600, -1},
                                           OptionCase{{"--resize-at", "30:640x360"}, true, 640, 360, 30},
                                           OptionCase{{"--resize-at", "0:1x1", "--resize-at", "5:2x2"}, true, 1, 1, 0},
                                           OptionCase{{"--resolution", "800"}, false, 0, 0, -1},
                                           OptionCase{{"--resolution", "0x600"}, false, 0, 0, -1},
                                           OptionCase{{"--resolution", "800x-1"}, false, 0, 0, -1},
                                           OptionCase{{"--resolution", "99999x600"}, false, 0, 0, -1},
                                           OptionCase{{"--resolution"}, false, 0, 0, -1},
                                           OptionCase{{"--resize-at", "640x360"}, false, 0, 0, -1},
                                           OptionCase{{"--resize-at", "-1:640x360"}, false, 0, 0, -1}));

} // namespace
