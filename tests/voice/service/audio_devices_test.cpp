// The device side of voice chat on SDL's dummy driver, without the engine.
#include "voice_chat/audio_devices.hpp"
#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"
#include "wait_until.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char* const CAPTURE_NAME = "System audio capture device";
const char* const PLAYBACK_NAME = "System audio output device";

class AudioDevicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { voice_test::use_dummy_audio_driver(); }

    void SetUp() override { devices = std::make_unique<AudioDevices>(processor); }

    void TearDown() override { devices.reset(); }

    // Set up and enumerated, as the settings screen finds it.
    void set_up() {
        ASSERT_TRUE(devices->reinitialise());
        ASSERT_TRUE(devices->update_device_info());
    }

    AudioProcessManager processor;
    std::unique_ptr<AudioDevices> devices;
};

TEST_F(AudioDevicesTest, EnumeratesOneRecordPerDeviceWithTheFirstAsDefault) {
    brondavel_test::LogCapture log;
    set_up();
    ASSERT_TRUE(devices->update_device_info());
    EXPECT_EQ(devices->get_capture_device_names(), std::vector<std::string>{CAPTURE_NAME});
    EXPECT_EQ(devices->get_playback_device_names(), std::vector<std::string>{PLAYBACK_NAME});
    EXPECT_EQ(devices->get_capture_device_records().size(), 1U);
    // The dummy driver names no default: the first device is it.
    EXPECT_EQ(devices->get_default_capture_device(), std::make_optional(std::make_pair(0, std::string(CAPTURE_NAME))));
    EXPECT_EQ(devices->get_default_playback_device(),
              std::make_optional(std::make_pair(0, std::string(PLAYBACK_NAME))));
    EXPECT_EQ(log.count_containing("Found 1 capture devices and 1 playback devices."), 2U);

    EXPECT_TRUE(devices->has_capture_device(0, CAPTURE_NAME));
    EXPECT_FALSE(devices->has_capture_device(0, PLAYBACK_NAME));
    EXPECT_FALSE(devices->has_capture_device(1, CAPTURE_NAME));
    EXPECT_FALSE(devices->has_capture_device(-1, CAPTURE_NAME));
    EXPECT_TRUE(devices->has_playback_device(0, PLAYBACK_NAME));
    EXPECT_FALSE(devices->has_playback_device(0, std::string(PLAYBACK_NAME) + " "));
}

TEST_F(AudioDevicesTest, NothingIsEnumeratedOrStartedBeforeTheSubsystem) {
    brondavel_test::LogCapture log;
    EXPECT_FALSE(devices->update_device_info());
    EXPECT_FALSE(devices->start_capture_device(0));
    EXPECT_FALSE(devices->start_playback_device(0));
    EXPECT_TRUE(log.contains("Cannot update device info as the audio system context has not been initialised."));
    EXPECT_TRUE(log.contains("Cannot start capture device as the audio system context has not been initialised."));
    EXPECT_TRUE(log.contains("Cannot start playback device as the audio system context has not been initialised."));
    EXPECT_FALSE(devices->get_default_playback_device().has_value());
}

struct StartCase {
    const char* name;
    bool capture;
    int32_t index;
    bool started;
    const char* logged;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartRules : public AudioDevicesTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartRules, InvalidCaptureIndexFailsAndInvalidPlaybackIndexFallsBack) {
    const StartCase& c = GetParam();
    set_up();
    brondavel_test::LogCapture log;
    const bool started = c.capture ? devices->start_capture_device(c.index) : devices->start_playback_device(c.index);
    EXPECT_EQ(started, c.started);
    EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    const uint32_t id = c.capture ? devices->get_capture_device_id() : devices->get_playback_device_id();
    EXPECT_EQ(id != 0, c.started);
}

INSTANTIATE_TEST_SUITE_P(
    AudioDevices, StartRules,
    ::testing::Values(
        StartCase{"CaptureMinusOne", true, -1, false, "Invalid capture device index: -1. Capture device count: 1"},
        StartCase{"CapturePastTheEnd", true, 1, false, "Invalid capture device index: 1. Capture device count: 1"},
        StartCase{"Capture", true, 0, true, "Successfully started capture device: System audio capture device"},
        StartCase{"PlaybackMinusOne", false, -1, true, "Invalid playback device index: -1. Reverting to default: 0"},
        StartCase{"PlaybackPastTheEnd", false, 1, true, "Invalid playback device index: 1. Reverting to default: 0"},
        StartCase{"Playback", false, 0, true, "Successfully started playback device: System audio output device"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(AudioDevicesTest, PlaybackFallbackFailsWithoutAnyDevice) {
    ASSERT_TRUE(devices->reinitialise());
    brondavel_test::LogCapture log;
    // Never enumerated: no default either.
    EXPECT_FALSE(devices->start_playback_device(0));
    EXPECT_TRUE(log.contains("Invalid playback device index: 0. Reverting to default: 0"));
    EXPECT_TRUE(log.contains("Invalid default playback device index: 0"));
}

TEST_F(AudioDevicesTest, StartingTheOpenDeviceKeepsIt) {
    set_up();
    ASSERT_TRUE(devices->start_capture_device(0));
    ASSERT_TRUE(devices->start_playback_device(0));
    const uint32_t capture = devices->get_capture_device_id();
    const uint32_t playback = devices->get_playback_device_id();
    brondavel_test::LogCapture log;
    EXPECT_TRUE(devices->start_capture_device(0));
    EXPECT_TRUE(devices->start_playback_device(0));
    EXPECT_EQ(devices->get_capture_device_id(), capture);
    EXPECT_EQ(devices->get_playback_device_id(), playback);
    EXPECT_TRUE(log.contains("Capture device is already running."));
    EXPECT_TRUE(log.contains("Playback device is already running."));
    EXPECT_FALSE(log.contains("Successfully started"));
}

TEST_F(AudioDevicesTest, ReinitialisingTwiceReleasesTheOldSubsystemAndKeepsTheLists) {
    brondavel_test::LogCapture log;
    set_up();
    ASSERT_TRUE(devices->start_capture_device(0));
    ASSERT_TRUE(devices->start_playback_device(0));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(devices->reinitialise());
        // The devices of the old subsystem were closed with it.
        EXPECT_EQ(devices->get_capture_device_id(), 0U);
        EXPECT_EQ(devices->get_playback_device_id(), 0U);
        EXPECT_EQ(devices->get_capture_device_names(), std::vector<std::string>{CAPTURE_NAME});
        // Started by the index of the enumeration made before.
        EXPECT_TRUE(devices->start_capture_device(0));
        EXPECT_TRUE(devices->start_playback_device(0));
    }
    EXPECT_EQ(log.count_containing("Successfully initialised SDL audio."), 1U);
    EXPECT_EQ(log.count_containing("Successfully re-initialised SDL audio."), 2U);
}

TEST_F(AudioDevicesTest, ToneReachesTheSpeakersInLocalPlayback) {
    set_up();
    processor.set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
    devices->set_process_capture_data(false); // the tone goes in whatever this says
    devices->set_is_using_wave_form(true);
    ASSERT_TRUE(devices->start_playback_device(0));
    // The tone's level is 0.2 / sqrt(2) at the microphone, and the local voice plays it.
    EXPECT_TRUE(voice_test::wait_until([&] {
        return processor.get_capture_activity_level() > 0.13F &&
               processor.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID) > 0.13F;
    }));
    EXPECT_NEAR(processor.get_capture_activity_level(), 0.1414F, 0.005F);
}

TEST_F(AudioDevicesTest, CaptureIsProcessedOnlyWhenAskedTo) {
    AudioProcessManager::AudioProcessMode mode = AudioProcessManager::LOCAL_RECORDING;
    processor.set_audio_process_mode(mode);
    set_up();
    const std::vector<int16_t> loud(voice_test::FRAME, 10000);
    devices->on_capture_data(loud.data(), voice_test::FRAME);
    EXPECT_EQ(processor.get_capture_activity_level(), 0.0F);
    devices->set_process_capture_data(true);
    devices->on_capture_data(loud.data(), voice_test::FRAME);
    EXPECT_NEAR(processor.get_capture_activity_level(), 10000.0F / 32767.0F, 1e-4F);
}

TEST_F(AudioDevicesTest, PlaybackClearsTheBufferBeforeMixing) {
    set_up();
    // What SDL hands the callback is whatever the buffer held before.
    std::vector<int16_t> output(voice_test::FRAME, 1234);
    devices->on_playback_data(output.data(), voice_test::FRAME);
    EXPECT_EQ(output, std::vector<int16_t>(voice_test::FRAME, 0));

    processor.set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
    devices->set_is_using_wave_form(true);
    std::fill(output.begin(), output.end(), 1234);
    devices->on_playback_data(output.data(), voice_test::FRAME);
    std::vector<int16_t> tone(voice_test::FRAME);
    TestTone expected;
    expected.read(tone.data(), tone.size());
    EXPECT_EQ(output, tone);
}

TEST_F(AudioDevicesTest, StopAllDevicesClosesBothAndDropsTheVoices) {
    set_up();
    processor.set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
    devices->set_is_using_wave_form(true);
    ASSERT_TRUE(devices->start_capture_device(0));
    ASSERT_TRUE(devices->start_playback_device(0));
    ASSERT_TRUE(voice_test::wait_until(
        [&] { return processor.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID) > 0.0F; }));

    devices->stop_all_devices();
    EXPECT_EQ(devices->get_capture_device_id(), 0U);
    EXPECT_EQ(devices->get_playback_device_id(), 0U);
    EXPECT_FALSE(devices->is_using_wave_form());
    EXPECT_EQ(processor.get_capture_activity_level(), 0.0F);
    EXPECT_EQ(processor.get_average_playback_activity_level(), 0.0F); // no voice left
    // Stopping again changes nothing.
    devices->stop_all_devices();
    EXPECT_TRUE(devices->start_capture_device(0));
}

} // namespace
