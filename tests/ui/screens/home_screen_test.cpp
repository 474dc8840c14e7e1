// The home screen: its version, its buttons and what entering it stops.
#include "screens_fixture.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

namespace ui_test {
namespace {

constexpr const char* HOME = "res://screens/HomeScreen.tscn";

using HomeScreenTest = ScreensTest;

std::string text_of(const godot::Label* label) { return label->get_text().utf8().get_data(); }
std::string text_of(const godot::Button* button) { return button->get_text().utf8().get_data(); }

// Presses a button as the user's click does.
void press(godot::Button* button) {
    if (!button->is_disabled()) {
        button->emit_signal("pressed");
    }
}

TEST_F(HomeScreenTest, ShowsTheVersionAndEntersWithNothingOpenWithoutErrors) {
    godot::Node* home = show_scene(HOME);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->get_class(), "HomeScreen");
    EXPECT_EQ(text_of(home->get_node<godot::Label>(godot::NodePath("VersionLabel"))), "0.0.0_585");
    EXPECT_FALSE(home->is_processing());
    headless::run_frames(3);
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
    EXPECT_EQ(log.count(spdlog::level::err), 0u);
}

struct ButtonCase {
    std::string button;
    std::string target;
};

TEST_F(HomeScreenTest, PlayAndSettingsLeadThroughTheLoadingScreen) {
    const std::vector<ButtonCase> cases = {
        {"PlayButton", "res://screens/LobbyScreen.tscn"},
        {"SettingsButton", "res://screens/settings_screen.tscn"},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.button);
        godot::Node* home = show_scene(HOME);
        ASSERT_NE(home, nullptr);
        press(home->get_node<godot::Button>(godot::NodePath(c.button.c_str())));
        EXPECT_EQ(current_scene_path(), "res://screens/LoadingScreen.tscn");
        EXPECT_TRUE(run_until_current(c.target));
        headless::step();
    }
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
}

TEST_F(HomeScreenTest, QuitDisablesTheButtonsAndQuitsWithCodeZero) {
    godot::Node* home = show_scene(HOME);
    ASSERT_NE(home, nullptr);
    auto* play = home->get_node<godot::Button>(godot::NodePath("PlayButton"));
    auto* settings = home->get_node<godot::Button>(godot::NodePath("SettingsButton"));
    auto* quit = home->get_node<godot::Button>(godot::NodePath("QuitButton"));
    press(quit);
    EXPECT_TRUE(play->is_disabled());
    EXPECT_TRUE(settings->is_disabled());
    EXPECT_TRUE(quit->is_disabled());
    EXPECT_EQ(text_of(quit), "Quitting...");
    EXPECT_TRUE(headless::is_quit_requested());
    EXPECT_EQ(headless::exit_code(), 0);
    // No button reacts any more.
    press(play);
    headless::step();
    EXPECT_EQ(current_scene_path(), HOME);
}

} // namespace
} // namespace ui_test
