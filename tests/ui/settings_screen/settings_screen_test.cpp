// The settings screen on the game project's scene, SDL's dummy audio driver
// and the project's services, driven by clicks and keys as a user does.
#include "screens/settings_screen.hpp"
#include "settings_fixture.hpp"

#include "autoload/settings.hpp"
#include "screen_ui/settings_screen/mic_tester.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

constexpr double CEILING_SECONDS = 20.0;

std::string text_of(const godot::Button* button) { return button->get_text().utf8().get_data(); }

// A settings file with both preferred devices and the three values.
std::string settings_text(int capture_index, const std::string& capture, int playback_index,
                          const std::string& playback, bool enabled = false, double boost = 1.0, double volume = 1.0) {
    return "[voice_chat]\n\nenabled=" + std::string(enabled ? "true" : "false") +
           "\npreferred_capture_device_index=" + std::to_string(capture_index) + "\npreferred_capture_device=\"" +
           capture + "\"\npreferred_playback_device_index=" + std::to_string(playback_index) +
           "\npreferred_playback_device=\"" + playback + "\"\nmicrophone_boost=" + std::to_string(boost) +
           "\nplayback_amplification=" + std::to_string(volume) + "\n";
}

// The settings file as the engine reads it.
struct SavedSettings {
    godot::Ref<godot::ConfigFile> file;

    SavedSettings() {
        file.instantiate();
        loaded = file->load("user://settings.cfg") == godot::OK;
    }
    godot::Variant get(const char* key) const { return file->get_value("voice_chat", key, godot::Variant()); }
    bool has(const char* key) const { return file->has_section_key("voice_chat", key); }
    std::string text(const char* key) const { return godot::String(get(key)).utf8().get_data(); }
    bool loaded = false;
};

class SettingsScreenTest : public ui_test::SettingsTest {
protected:
    // Shows the settings scene as the current scene and finds its controls.
    void open() {
        screen = godot::Object::cast_to<SettingsScreen>(show_scene(SETTINGS_SCENE));
        ASSERT_NE(screen, nullptr);
        auto* voice_label = screen->get_node<godot::Node>(godot::NodePath("VoiceChatLabel"));
        enabled_button = voice_label->get_node<godot::CheckButton>(godot::NodePath("EnabledButton"));
        capture_dropdown =
            voice_label->get_node<godot::OptionButton>(godot::NodePath("CaptureDevicesLabel/CaptureDevicesDropdown"));
        playback_dropdown =
            voice_label->get_node<godot::OptionButton>(godot::NodePath("PlaybackDevicesLabel/PlaybackDevicesDropdown"));
        tester = voice_label->get_node<MicTester>(godot::NodePath("CaptureDevicesLabel/MicTester"));
        boost_slider =
            voice_label->get_node<godot::Slider>(godot::NodePath("CaptureDevicesLabel/BoostLabel/MicBoostSlider"));
        volume_slider =
            voice_label->get_node<godot::Slider>(godot::NodePath("PlaybackDevicesLabel/VolumeLabel/VolumeSlider"));
        tone_button = voice_label->get_node<godot::Button>(godot::NodePath("PlaybackDevicesLabel/PlaybackTestButton"));
        error_label = screen->get_node<godot::Label>(godot::NodePath("ErrorLabel"));
        save_button = screen->get_node<godot::Button>(godot::NodePath("SaveButton"));
        exit_button = screen->get_node<godot::Button>(godot::NodePath("ExitButton"));
        reset_button = screen->get_node<godot::Button>(godot::NodePath("ResetButton"));
        ASSERT_NE(tester, nullptr);
        ASSERT_NE(tone_button, nullptr);
        ASSERT_NE(reset_button, nullptr);
        frame();
    }

    const AudioDevices& devices() const { return voice_chat()->get_audio_devices(); }

    SettingsScreen* screen = nullptr;
    godot::CheckButton* enabled_button = nullptr;
    godot::OptionButton* capture_dropdown = nullptr;
    godot::OptionButton* playback_dropdown = nullptr;
    MicTester* tester = nullptr;
    godot::Slider* boost_slider = nullptr;
    godot::Slider* volume_slider = nullptr;
    godot::Button* tone_button = nullptr;
    godot::Label* error_label = nullptr;
    godot::Button* save_button = nullptr;
    godot::Button* exit_button = nullptr;
    godot::Button* reset_button = nullptr;
};

TEST_F(SettingsScreenTest, AStoredDeviceThatStillExistsIsSelectedAndNothingIsWritten) {
    write_settings_file(settings_text(0, CAPTURE_NAME, 0, PLAYBACK_NAME, false, 1.5, 0.5));
    const auto written = std::filesystem::last_write_time(settings_file());
    open();
    EXPECT_EQ(capture_dropdown->get_item_count(), 1);
    EXPECT_EQ(std::string(capture_dropdown->get_item_text(0).utf8().get_data()), CAPTURE_NAME);
    EXPECT_EQ(capture_dropdown->get_selected(), 0);
    EXPECT_EQ(playback_dropdown->get_selected(), 0);
    EXPECT_DOUBLE_EQ(boost_slider->get_value(), 1.5);
    EXPECT_DOUBLE_EQ(volume_slider->get_value(), 0.5);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.5);
    EXPECT_FALSE(enabled_button->is_pressed());
    EXPECT_FALSE(error_label->is_visible());
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 0U);
    EXPECT_EQ(std::filesystem::last_write_time(settings_file()), written);
}

struct FallbackCase {
    const char* name;
    int stored_index;
    const char* stored_name;
};

class DeviceFallbackTest : public SettingsScreenTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DeviceFallbackTest, TheDefaultDevicesReplaceAStaleChoiceWithOneWriteOfTheFile) {
    const FallbackCase& c = GetParam();
    write_settings_file(settings_text(c.stored_index, c.stored_name, c.stored_index, c.stored_name, false, 2.0));
    open();
    EXPECT_EQ(capture_dropdown->get_selected(), 0);
    EXPECT_EQ(playback_dropdown->get_selected(), 0);
    EXPECT_TRUE(log.contains("Preferred capture device of index " + std::to_string(c.stored_index) + " and name " +
                             c.stored_name + " not found. Using default device index 0 and name " + CAPTURE_NAME));
    EXPECT_TRUE(log.contains("Preferred playback device of index " + std::to_string(c.stored_index) + " and name " +
                             c.stored_name + " not found. Using default device index 0 and name " + PLAYBACK_NAME));
    // Both replacements reach the file in one write, with the other values held in memory.
    EXPECT_EQ(log.count_containing("Successfully saved settings to: user://settings.cfg"), 1U);
    const SavedSettings saved;
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(int64_t(saved.get("preferred_capture_device_index")), 0);
    EXPECT_EQ(saved.text("preferred_capture_device"), CAPTURE_NAME);
    EXPECT_EQ(int64_t(saved.get("preferred_playback_device_index")), 0);
    EXPECT_EQ(saved.text("preferred_playback_device"), PLAYBACK_NAME);
    EXPECT_DOUBLE_EQ(double(saved.get("microphone_boost")), 2.0);

    // The frames that follow write nothing more.
    headless::run_frames(30);
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 1U);
}

INSTANTIATE_TEST_SUITE_P(Stale, DeviceFallbackTest,
                         ::testing::Values(FallbackCase{"AnotherNameAtTheIndex", 0, "Unplugged headset"},
                                           FallbackCase{"AnIndexBeyondTheList", 2, "System audio capture device"},
                                           FallbackCase{"ANegativeIndex", -1, "Unplugged headset"}),
                         [](const ::testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

TEST_F(SettingsScreenTest, AFallbackSaveThatFailsKeepsTheOldFileAndIsLogged) {
    const std::string old_text = settings_text(0, "Unplugged headset", 0, PLAYBACK_NAME);
    write_settings_file(old_text);
    // The file is written beside itself and renamed over: a folder in that place fails the write.
    const std::filesystem::path blocker = settings_file().string() + ".tmp";
    std::filesystem::create_directory(blocker);
    open();
    std::filesystem::remove(blocker);
    EXPECT_EQ(capture_dropdown->get_selected(), 0);
    EXPECT_EQ(log.count_containing("Failed to save settings to user://settings.cfg"), 1U);
    EXPECT_TRUE(log.contains("The default devices are in use but could not be kept in the settings file"));
    EXPECT_EQ(settings_file_text(), old_text);
}

TEST_F(SettingsScreenTest, ANewPlayerGetsTheDefaultDevicesSavedOnce) {
    open();
    EXPECT_TRUE(log.contains("Preferred capture device of index 0 and name  not found."));
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 1U);
    const SavedSettings saved;
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(saved.text("preferred_capture_device"), CAPTURE_NAME);
    EXPECT_FALSE(saved.has("enabled"));
}

TEST_F(SettingsScreenTest, SaveWritesEveryKeyAndReturnsHome) {
    open();
    click(enabled_button);
    EXPECT_TRUE(enabled_button->is_pressed());
    EXPECT_TRUE(voice_chat()->has_record_audio_permission());
    // The stand-in's sliders take no pointer input: a drag ends in set_value, which emits as a drag does.
    boost_slider->set_value(1.5);
    volume_slider->set_value(0.5);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.5);
    click(save_button);
    const SavedSettings saved;
    ASSERT_TRUE(saved.loaded);
    EXPECT_TRUE(bool(saved.get("enabled")));
    EXPECT_DOUBLE_EQ(double(saved.get("microphone_boost")), 1.5);
    EXPECT_DOUBLE_EQ(double(saved.get("playback_amplification")), 0.5);
    EXPECT_EQ(int64_t(saved.get("preferred_capture_device_index")), 0);
    EXPECT_EQ(saved.text("preferred_capture_device"), CAPTURE_NAME);
    EXPECT_EQ(int64_t(saved.get("preferred_playback_device_index")), 0);
    EXPECT_EQ(saved.text("preferred_playback_device"), PLAYBACK_NAME);
    EXPECT_TRUE(run_until_current(HOME_SCENE));
}

TEST_F(SettingsScreenTest, ExitLeavesTheFileAsItWasThoughTheLiveGainChanged) {
    const std::string old_text = settings_text(0, CAPTURE_NAME, 0, PLAYBACK_NAME, false, 1.0, 1.0);
    write_settings_file(old_text);
    open();
    boost_slider->set_value(2.5);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 2.5);
    click(exit_button);
    ASSERT_TRUE(run_until_current(HOME_SCENE));
    EXPECT_EQ(settings_file_text(), old_text);
    // Leaving stopped every device.
    EXPECT_EQ(devices().get_playback_device_id(), 0U);
}

TEST_F(SettingsScreenTest, TheCancelKeyReturnsHomeWithoutSaving) {
    const std::string old_text = settings_text(0, CAPTURE_NAME, 0, PLAYBACK_NAME);
    write_settings_file(old_text);
    open();
    volume_slider->set_value(2.0);
    headless::press_key(godot::KEY_ESCAPE);
    headless::release_key(godot::KEY_ESCAPE);
    ASSERT_TRUE(run_until_current(HOME_SCENE));
    EXPECT_EQ(settings_file_text(), old_text);
}

TEST_F(SettingsScreenTest, TheTestButtonTurnsTheToneOnAndOff) {
    open();
    click(tone_button);
    EXPECT_TRUE(screen->is_playback_test_running());
    EXPECT_EQ(text_of(tone_button), "Stop");
    EXPECT_NE(devices().get_playback_device_id(), 0U);
    EXPECT_TRUE(devices().is_using_wave_form());
    EXPECT_FALSE(error_label->is_visible());
    // The tone reaches the local voice through the capture processing and plays.
    EXPECT_TRUE(headless::run_until([&] { return voice_chat()->get_average_playback_activity_level() > 0.0F; },
                                    CEILING_SECONDS));

    click(tone_button);
    EXPECT_FALSE(screen->is_playback_test_running());
    EXPECT_EQ(text_of(tone_button), "Test");
    EXPECT_EQ(devices().get_playback_device_id(), 0U);
    EXPECT_FLOAT_EQ(voice_chat()->get_average_playback_activity_level(), 0.0F);
    EXPECT_FLOAT_EQ(voice_chat()->get_capture_activity_level(), 0.0F);
}

TEST_F(SettingsScreenTest, StartingTheMicrophoneTestStopsTheTone) {
    open();
    click(tone_button);
    ASSERT_TRUE(screen->is_playback_test_running());
    click(tester->get_node<godot::Button>(godot::NodePath("MicTestButton")));
    EXPECT_TRUE(tester->is_recording());
    EXPECT_FALSE(screen->is_playback_test_running());
    EXPECT_EQ(text_of(tone_button), "Test");
    EXPECT_EQ(devices().get_playback_device_id(), 0U);
    EXPECT_NE(devices().get_capture_device_id(), 0U);
}

TEST_F(SettingsScreenTest, ResetRestoresTheDefaultsAndKeepsOnlyTheDevicesInTheFile) {
    write_settings_file(settings_text(0, CAPTURE_NAME, 0, PLAYBACK_NAME, true, 2.0, 2.0));
    open();
    EXPECT_TRUE(enabled_button->is_pressed());
    EXPECT_DOUBLE_EQ(boost_slider->get_value(), 2.0);
    click(tone_button);
    ASSERT_TRUE(screen->is_playback_test_running());
    log.clear();

    click(reset_button);
    EXPECT_FALSE(screen->is_playback_test_running());
    EXPECT_EQ(text_of(tone_button), "Test");
    EXPECT_EQ(tester->get_mic_test_state(), MicTester::IDLE);
    EXPECT_FALSE(enabled_button->is_pressed());
    EXPECT_DOUBLE_EQ(boost_slider->get_value(), 1.0);
    EXPECT_DOUBLE_EQ(volume_slider->get_value(), 1.0);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.0);
    EXPECT_EQ(devices().get_playback_device_id(), 0U);
    EXPECT_FALSE(error_label->is_visible());
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 1U);
    const SavedSettings saved;
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(saved.text("preferred_capture_device"), CAPTURE_NAME);
    EXPECT_EQ(saved.text("preferred_playback_device"), PLAYBACK_NAME);
    EXPECT_FALSE(saved.has("enabled"));
    EXPECT_FALSE(saved.has("microphone_boost"));
    EXPECT_FALSE(saved.has("playback_amplification"));
}

// A device chosen in a dropdown reaches the tester, which switches to it
// while that device's phase runs. The item beyond the driver's one device
// names none: a capture device that does not start ends the test with the
// failure text; the voice service plays on its default playback device instead.
TEST_F(SettingsScreenTest, ChoosingADeviceReachesTheTester) {
    for (const bool capture : {true, false}) {
        SCOPED_TRACE(capture ? "capture" : "playback");
        open();
        auto* mic_test_button = tester->get_node<godot::Button>(godot::NodePath("MicTestButton"));
        click(mic_test_button);
        ASSERT_TRUE(tester->is_recording());
        if (!capture) {
            click(mic_test_button);
            ASSERT_TRUE(tester->is_playing());
        }
        godot::OptionButton* dropdown = capture ? capture_dropdown : playback_dropdown;
        dropdown->add_item("Unplugged device");
        log.clear();
        ASSERT_TRUE(headless::choose_option(dropdown, 1));
        if (capture) {
            EXPECT_EQ(tester->get_mic_test_state(), MicTester::IDLE);
            EXPECT_EQ(std::string(tester->get_node<godot::Label>(godot::NodePath("MicTestButton/MicTestHelpLabel"))
                                      ->get_text()
                                      .utf8()
                                      .get_data()),
                      "Failed to start microphone test");
            EXPECT_EQ(devices().get_capture_device_id(), 0U);
        } else {
            EXPECT_EQ(log.count_containing("Invalid playback device index: 1. Reverting to default: 0"), 1U);
            EXPECT_TRUE(tester->is_playing());
        }
        headless::root()->remove_child(screen);
        memdelete(screen);
    }
}

// A settings file that exists but cannot be read is written only by Save: the
// device fallback and Reset leave it as it is.
TEST_F(SettingsScreenTest, AFileThatCannotBeReadIsWrittenOnlyBySave) {
    const std::string unreadable = "[voice_chat\nenabled=true\n";
    write_settings_file(unreadable);
    open();
    EXPECT_TRUE(error_label->is_visible());
    EXPECT_EQ(std::string(error_label->get_text().utf8().get_data()), "Failed to load settings");
    // The default devices are in use all the same.
    EXPECT_EQ(capture_dropdown->get_selected(), 0);
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 0U);
    EXPECT_EQ(settings_file_text(), unreadable);
    click(reset_button);
    EXPECT_EQ(log.count_containing("Successfully saved settings"), 0U);
    EXPECT_EQ(settings_file_text(), unreadable);
    click(save_button);
    const SavedSettings saved;
    ASSERT_TRUE(saved.loaded);
    EXPECT_EQ(saved.text("preferred_capture_device"), CAPTURE_NAME);
    EXPECT_TRUE(run_until_current(HOME_SCENE));
}

struct StoredGainCase {
    const char* name;
    double stored;
    double applied;
};

class StoredGainTest : public SettingsScreenTest, public ::testing::WithParamInterface<StoredGainCase> {};

// The gains in the file reach the voice node as the sliders take them: within
// 0 to 2.5, in steps of 0.5.
TEST_P(StoredGainTest, TheVoiceNodeGetsTheSlidersValue) {
    const StoredGainCase& c = GetParam();
    write_settings_file(settings_text(0, CAPTURE_NAME, 0, PLAYBACK_NAME, false, c.stored, c.stored));
    open();
    EXPECT_DOUBLE_EQ(boost_slider->get_value(), c.applied);
    EXPECT_DOUBLE_EQ(volume_slider->get_value(), c.applied);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), c.applied);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredGainTest,
                         ::testing::Values(StoredGainCase{"Negative", -3.0, 0.0}, StoredGainCase{"TooLoud", 7.0, 2.5},
                                           StoredGainCase{"BetweenSteps", 1.3, 1.5},
                                           StoredGainCase{"InRange", 2.0, 2.0}),
                         [](const ::testing::TestParamInfo<StoredGainCase>& info) { return info.param.name; });

TEST_F(SettingsScreenTest, InsideTheEditorItWiresItsControlsButTouchesNoServiceOrFile) {
    headless::set_editor_hint(true);
    open();
    EXPECT_DOUBLE_EQ(boost_slider->get_max(), 2.5);
    EXPECT_DOUBLE_EQ(volume_slider->get_step(), 0.5);
    EXPECT_EQ(capture_dropdown->get_item_count(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // The buttons are connected: the tone button flips its own state, with no voice service to start.
    click(tone_button);
    EXPECT_TRUE(screen->is_playback_test_running());
    EXPECT_EQ(text_of(tone_button), "Stop");
    EXPECT_EQ(devices().get_playback_device_id(), 0U);
    // Leaving inside the editor touches nothing either.
    headless::root()->remove_child(screen);
    memdelete(screen);
    headless::set_editor_hint(false);
    EXPECT_EQ(headless::engine_error_count(), 0U);
}

} // namespace
