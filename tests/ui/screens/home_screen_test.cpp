// The home screen: its version, its buttons (clicked as a user does) and what
// entering it stops.
#include "screens_fixture.hpp"

#include "scene_recorder.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

namespace ui_test {
namespace {

using HomeScreenTest = ScreensTest;

// The version text is fixed. Three frames run so that errors raised while entering are caught too.
TEST_F(HomeScreenTest, ShowsTheVersionAndEntersWithNothingOpenWithoutErrors) {
    godot::Node* home = show_scene(HOME);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->get_class(), "HomeScreen");
    EXPECT_EQ(text_of(home->get_node<godot::Label>(godot::NodePath("VersionLabel"))), "0.0.0_585");
    EXPECT_FALSE(home->is_processing());
    headless::run_frames(3);
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
    // Besides engine errors, the captured log must hold no error-level entries.
    EXPECT_EQ(log.count(spdlog::level::err), 0u);
}

struct ButtonCase {
    std::string button;
    std::string target;
};

// Each case shows a fresh home screen and records root additions from the click until the target
// is current.
TEST_F(HomeScreenTest, PlayAndSettingsLeadThroughTheLoadingScreen) {
    const std::vector<ButtonCase> cases = {
        {"PlayButton", "res://screens/LobbyScreen.tscn"},
        {"SettingsButton", "res://screens/settings_screen.tscn"},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.button);
        godot::Node* home = show_scene(HOME);
        ASSERT_NE(home, nullptr);
        // Outside the tree, so that the switch leaves it alone.
        SceneRecorder* recorder = SceneRecorder::listen();
        click_on(home->get_node<godot::Button>(godot::NodePath(c.button.c_str())));
        EXPECT_TRUE(run_until_current(c.target));
        EXPECT_EQ(recorder->scenes, (std::vector<std::string>{"res://screens/LoadingScreen.tscn", c.target}));
        memdelete(recorder);
        headless::step();
    }
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
}

// Quit disables all three buttons, relabels Quit, and requests exit with code 0.
TEST_F(HomeScreenTest, QuitDisablesTheButtonsAndQuitsWithCodeZero) {
    godot::Node* home = show_scene(HOME);
    ASSERT_NE(home, nullptr);
    auto* play = home->get_node<godot::Button>(godot::NodePath("PlayButton"));
    auto* settings = home->get_node<godot::Button>(godot::NodePath("SettingsButton"));
    auto* quit = home->get_node<godot::Button>(godot::NodePath("QuitButton"));
    click_on(quit);
    EXPECT_TRUE(play->is_disabled());
    EXPECT_TRUE(settings->is_disabled());
    EXPECT_TRUE(quit->is_disabled());
    EXPECT_EQ(text_of(quit), "Quitting...");
    EXPECT_TRUE(headless::is_quit_requested());
    EXPECT_EQ(headless::exit_code(), 0);
    // No button reacts any more.
    click_on(play);
    click_on(settings);
    click_on(quit);
    // Later clicks change nothing: the scene stays home and the label keeps "Quitting...".
    EXPECT_EQ(current_scene_path(), HOME);
    EXPECT_EQ(text_of(quit), "Quitting...");
}

} // namespace
} // namespace ui_test
