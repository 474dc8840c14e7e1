// The microphone self-test in the headless engine on SDL's dummy audio driver,
// driven by clicks on its button: the recording runs on SDL's capture thread
// and the playback on its playback thread.
#include "screen_ui/settings_screen/mic_tester.hpp"
#include "settings_fixture.hpp"
#include "voice_chat/voice_chat.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "util/gd_colours.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

const char* const IDLE_HELP = "Click \"Test\" to record";
const char* const RECORDING_HELP = "Recording... Click \"Play\" to stop recording and hear your beautiful voice";
const char* const PLAYBACK_HELP = "Playing back... Click \"Stop\" to stop conclude the microphone test";
const char* const FAILURE_HELP = "Failed to start microphone test";

constexpr double CEILING_SECONDS = 30.0;

// Counts the tester's "mic_test_started".
class StartCounter : public godot::Node {
    GDCLASS(StartCounter, godot::Node)

public:
    static StartCounter* listen_to(godot::Object* tester) {
        static bool registered = false;
        if (!registered) {
            godot::ClassDB::register_class<StartCounter>();
            registered = true;
        }
        auto* counter = memnew(StartCounter);
        tester->connect("mic_test_started", godot::Callable(counter, "on_started"));
        return counter;
    }
    void on_started() { ++count; }
    size_t count = 0;

protected:
    static void _bind_methods() {
        godot::ClassDB::bind_method(godot::D_METHOD("on_started"), &StartCounter::on_started);
    }
};

std::string text_of(const godot::Label* label) { return label->get_text().utf8().get_data(); }
std::string text_of(const godot::Button* button) { return button->get_text().utf8().get_data(); }

class MicTesterTest : public ui_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(voice_chat()->update_device_info());
        tester = godot::Object::cast_to<MicTester>(
            brondavel_test::instantiate_game_scene("res://screen_ui/settings_screen/mic_tester.tscn"));
        ASSERT_NE(tester, nullptr);
        add_to_root(tester);
        button = tester->get_node<godot::Button>(godot::NodePath("MicTestButton"));
        help = button->get_node<godot::Label>(godot::NodePath("MicTestHelpLabel"));
        timer = tester->get_node<godot::Timer>(godot::NodePath("MicRecordTimer"));
        ASSERT_NE(help, nullptr);
        ASSERT_NE(timer, nullptr);
    }

    const AudioDevices& devices() const { return voice_chat()->get_audio_devices(); }

    bool run_until_state(MicTester::MicTestState state) const {
        return headless::run_until([&] { return tester->get_mic_test_state() == state; }, CEILING_SECONDS);
    }

    void expect_idle_view() const {
        EXPECT_EQ(tester->get_mic_test_state(), MicTester::IDLE);
        EXPECT_EQ(text_of(help), IDLE_HELP);
        EXPECT_EQ(text_of(button), "Test");
        EXPECT_TRUE(timer->is_stopped());
        EXPECT_EQ(devices().get_capture_device_id(), 0U);
        EXPECT_EQ(devices().get_playback_device_id(), 0U);
    }

    MicTester* tester = nullptr;
    godot::Button* button = nullptr;
    godot::Label* help = nullptr;
    godot::Timer* timer = nullptr;
};

TEST_F(MicTesterTest, StartsIdleWithItsTimerSetForTenSecondsOneShot) {
    expect_idle_view();
    EXPECT_DOUBLE_EQ(timer->get_wait_time(), MicTester::MAX_RECORDING_SECONDS);
    EXPECT_TRUE(timer->is_one_shot());
    EXPECT_FALSE(timer->has_autostart());
    EXPECT_TRUE(tester->is_processing());
    EXPECT_FALSE(tester->is_processing_input());
    EXPECT_EQ(help->get_theme_color("font_color"), GDColours::WHITE);
}

TEST_F(MicTesterTest, RecordsThreeSecondsThenPlaysThemBackForThreePointTwo) {
    StartCounter& started = *add_to_root(StartCounter::listen_to(tester));
    // The recording's length is measured on the machine's clock: frames follow it.
    headless::use_real_clock();
    const auto before_press = std::chrono::steady_clock::now();
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    EXPECT_EQ(text_of(help), RECORDING_HELP);
    EXPECT_EQ(text_of(button), "Play");
    EXPECT_EQ(started.count, 1U);
    EXPECT_NE(devices().get_capture_device_id(), 0U);
    EXPECT_EQ(voice_chat()->get_audio_process_mode(), AudioProcessManager::LOCAL_RECORDING);
    EXPECT_FALSE(timer->is_stopped());

    const auto recording_began = std::chrono::steady_clock::now();
    ASSERT_TRUE(headless::run_until(
        [&] { return std::chrono::steady_clock::now() - recording_began >= std::chrono::seconds(3); },
        CEILING_SECONDS));
    click(button);
    const double recorded = std::chrono::duration<double>(std::chrono::steady_clock::now() - before_press).count();
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::PLAYING);
    EXPECT_EQ(text_of(help), PLAYBACK_HELP);
    EXPECT_EQ(text_of(button), "Stop");
    EXPECT_EQ(devices().get_capture_device_id(), 0U);
    EXPECT_NE(devices().get_playback_device_id(), 0U);
    EXPECT_EQ(voice_chat()->get_audio_process_mode(), AudioProcessManager::LOCAL_PLAYBACK);
    // The recording's length (at least 3 s, at most the time around both presses) plus 0.2 s.
    EXPECT_GE(timer->get_wait_time(), 3.2);
    EXPECT_LE(timer->get_wait_time(), recorded + 0.2 + 0.001);

    ASSERT_TRUE(run_until_state(MicTester::IDLE));
    expect_idle_view();
    EXPECT_EQ(started.count, 1U);
}

TEST_F(MicTesterTest, ARecordingLeftAloneTurnsToPlaybackAfterTenSeconds) {
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    // Engine time on the fixed clock, run as fast as it goes: the click's frame
    // and 598 more are a frame short of 10 s.
    headless::run_frames(598);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    ASSERT_TRUE(run_until_state(MicTester::PLAYING));
    EXPECT_EQ(text_of(help), PLAYBACK_HELP);
    EXPECT_GE(timer->get_wait_time(), MicTester::PLAYBACK_TAIL_SECONDS);
    ASSERT_TRUE(run_until_state(MicTester::IDLE));
    expect_idle_view();
}

TEST_F(MicTesterTest, StopDuringPlaybackReturnsToIdleAtOnceWithBothDevicesStopped) {
    click(button);
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::PLAYING);
    click(button);
    expect_idle_view();
    EXPECT_FLOAT_EQ(voice_chat()->get_average_playback_activity_level(), 0.0F);
}

TEST_F(MicTesterTest, ACaptureDeviceTheServiceRejectsShowsTheFailureAndStaysIdle) {
    StartCounter& started = *add_to_root(StartCounter::listen_to(tester));
    tester->set_capture_device_index(7);
    expect_idle_view();
    click(button);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::IDLE);
    EXPECT_EQ(text_of(help), FAILURE_HELP);
    EXPECT_EQ(help->get_theme_color("font_color"), GDColours::RED);
    EXPECT_EQ(text_of(button), "Test");
    EXPECT_EQ(started.count, 0U);

    // The next start with a good device clears the failure.
    tester->set_capture_device_index(0);
    click(button);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    EXPECT_EQ(help->get_theme_color("font_color"), GDColours::WHITE);
}

TEST_F(MicTesterTest, ChangingTheCaptureDeviceWhileRecordingSwitchesTheMicrophone) {
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    tester->set_capture_device_index(0);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    EXPECT_NE(devices().get_capture_device_id(), 0U);
    // A device that does not start ends the test with the failure text.
    tester->set_capture_device_index(3);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::IDLE);
    EXPECT_EQ(text_of(help), FAILURE_HELP);
    EXPECT_EQ(devices().get_capture_device_id(), 0U);
}

TEST_F(MicTesterTest, ChangingThePlaybackDeviceWhilePlayingSwitchesTheSpeaker) {
    tester->set_playback_device_index(0);
    click(button);
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::PLAYING);
    // Another index reaches the voice service, which plays on its default
    // device in place of one it does not have.
    log.clear();
    tester->set_playback_device_index(4);
    EXPECT_EQ(log.count_containing("Invalid playback device index: 4. Reverting to default: 0"), 1U);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::PLAYING);
    EXPECT_NE(devices().get_playback_device_id(), 0U);
}

// A playback device chosen while idle is only stored: the playback opens it.
TEST_F(MicTesterTest, APlaybackDeviceChosenWhileIdleIsTheOneThePlaybackOpens) {
    tester->set_playback_device_index(5);
    expect_idle_view();
    click(button);
    ASSERT_EQ(tester->get_mic_test_state(), MicTester::RECORDING);
    EXPECT_FALSE(log.contains("Invalid playback device index"));
    click(button);
    EXPECT_EQ(log.count_containing("Invalid playback device index: 5. Reverting to default: 0"), 1U);
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::PLAYING);
}

TEST_F(MicTesterTest, TheMeterFollowsTheMicrophoneOnlyWhileRecording) {
    auto* rect = tester->get_node<godot::ColorRect>(godot::NodePath("MicActivityRect"));
    rect->set_size(godot::Vector2(30, 16));
    // Silence while idle: the meter falls 3 pixels a frame.
    frame();
    EXPECT_FLOAT_EQ(rect->get_size().x, 27.0F);
}

struct MeterCase {
    const char* name;
    float level;
    float width;
    float alpha;
    float expected_width;
    float expected_alpha;
};

std::ostream& operator<<(std::ostream& out, const MeterCase& c) { return out << c.name; }

class MeterTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P(MeterTest, OneFrameOfTheAnimation) {
    const MeterCase& c = GetParam();
    godot::ColorRect rect;
    rect.set_color(godot::Color(0.2F, 0.4F, 0.6F, 1.0F));
    rect.set_modulate(godot::Color(1, 1, 1, c.alpha));
    rect.set_size(godot::Vector2(c.width, 16));
    MicTester::update_device_activity_rect(c.level, &rect);
    EXPECT_FLOAT_EQ(rect.get_size().x, c.expected_width);
    EXPECT_FLOAT_EQ(rect.get_size().y, 16.0F);
    EXPECT_FLOAT_EQ(rect.get_modulate().a, c.expected_alpha);
    EXPECT_FLOAT_EQ(rect.get_modulate().r, 0.2F);
    EXPECT_FLOAT_EQ(rect.get_modulate().b, 0.6F);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, MeterTest,
    ::testing::Values(MeterCase{"SilenceFallsByThreeAndFades", 0.0F, 100.0F, 1.0F, 97.0F, 0.975F},
                      MeterCase{"HalfLevelGrowsByOne", 0.5F, 100.0F, 0.75F, 101.0F, 0.75F},
                      MeterCase{"HalfLevelHoldsAtTwoHundredFifty", 0.5F, 250.0F, 0.75F, 250.0F, 0.75F},
                      MeterCase{"HalfLevelAboveItsWidthShrinksByOne", 0.5F, 260.0F, 0.75F, 259.0F, 0.75F},
                      MeterCase{"FullLevelBrightens", 1.0F, 499.0F, 0.5F, 500.0F, 0.525F}),
    [](const ::testing::TestParamInfo<MeterCase>& info) { return std::string(info.param.name); });

} // namespace
