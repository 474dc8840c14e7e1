// How the settings screen and the microphone tester appear to the engine.
#include "screen_ui/settings_screen/mic_tester.hpp"
#include "screens/settings_screen.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "util/gd_bind.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

long position_of(const std::vector<headless::ClassSummary>& classes, const std::string& name) {
    const auto found = std::find_if(classes.begin(), classes.end(), [&](const auto& c) { return c.name == name; });
    return found == classes.end() ? -1 : static_cast<long>(found - classes.begin());
}

TEST(SettingsRegistration, TheScreenFollowsTheHomeScreenAndTheTesterTheMicrophoneToggle) {
    brondavel_test::start_engine();
    const auto classes = headless::classes();
    const long home = position_of(classes, "HomeScreen");
    const long screen = position_of(classes, "SettingsScreen");
    const long loading = position_of(classes, "LoadingScreen");
    const long tester = position_of(classes, "MicTester");
    ASSERT_GE(home, 0);
    EXPECT_EQ(screen, home + 1);
    EXPECT_GT(loading, screen);
    EXPECT_GT(tester, loading);
    EXPECT_EQ(tester, position_of(classes, "MicToggle") + 1);
    EXPECT_EQ(position_of(classes, "FocusLineEdit"), tester + 1);
    for (const long index : {screen, tester}) {
        EXPECT_EQ(classes[static_cast<size_t>(index)].parent, "Control");
        EXPECT_FALSE(classes[static_cast<size_t>(index)].runtime);
        EXPECT_FALSE(classes[static_cast<size_t>(index)].is_virtual);
    }
}

TEST(SettingsRegistration, BoundMethodsCarryTheResolverNamesInOrder) {
    brondavel_test::start_engine();
    const std::vector<std::string> screen_methods = {
        GDBind::name<&SettingsScreen::on_exit_clicked>(),
        GDBind::name<&SettingsScreen::on_save_clicked>(),
        GDBind::name<&SettingsScreen::on_enabled_button_toggled>(),
        GDBind::name<&SettingsScreen::on_capture_device_selected>(),
        GDBind::name<&SettingsScreen::on_playback_device_selected>(),
        GDBind::name<&SettingsScreen::on_reset_to_default_clicked>(),
        GDBind::name<&SettingsScreen::on_mic_boost_slider_changed>(),
        GDBind::name<&SettingsScreen::on_playback_test_clicked>(),
        GDBind::name<&SettingsScreen::on_playback_volume_slider_changed>(),
        GDBind::name<&SettingsScreen::on_mic_test_started>(),
    };
    EXPECT_EQ(headless::class_methods("SettingsScreen"), screen_methods);
    EXPECT_EQ(std::string(GDBind::name<&SettingsScreen::on_save_clicked>()),
              "static constexpr const char* FunctionNameResolver::resolve() [with T = SettingsScreen; void (T::* "
              "Method)() const = &SettingsScreen::on_save_clicked]");

    const std::vector<std::string> tester_methods = {
        GDBind::name<&MicTester::on_mic_test_clicked>(),
        GDBind::name<&MicTester::on_mic_record_timer_timeout>(),
    };
    EXPECT_EQ(headless::class_methods("MicTester"), tester_methods);
    const auto signals = headless::class_signals("MicTester");
    ASSERT_EQ(signals.size(), 1U);
    EXPECT_EQ(std::string(godot::String(signals[0].name).utf8().get_data()), "mic_test_started");
    EXPECT_TRUE(signals[0].arguments.empty());
    EXPECT_TRUE(headless::class_signals("SettingsScreen").empty());
}

} // namespace
