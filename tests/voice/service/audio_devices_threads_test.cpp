// SDL's capture and playback threads run the callbacks while the main thread
// changes flags, gains and modes, reads levels, restarts the devices and
// re-initialises the subsystem, as the screens do. Run under ThreadSanitizer
// (label "threads").
#include "voice_chat/audio_devices.hpp"
#include "voice_chat/audio_process_manager.hpp"

#include "wait_until.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <atomic>

TEST(AudioDevicesThreads, CallbacksRunWhileTheMainThreadDrivesTheDevices) {
    voice_test::use_dummy_audio_driver();
    brondavel_test::LogCapture log; // before any thread logs
    AudioProcessManager processor;
    std::atomic<int> packets{0};
    processor.set_network_callback([&packets](OpusData&& packet) {
        OpusData owned(std::move(packet));
        packets.fetch_add(1);
    });
    {
        AudioDevices devices(processor);
        ASSERT_TRUE(devices.reinitialise());
        ASSERT_TRUE(devices.update_device_info());
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(devices.start_capture_device(0));
            ASSERT_TRUE(devices.start_playback_device(0));
            devices.set_process_capture_data(true);
            devices.set_is_using_wave_form(true);
            const int sent_before = packets.load();
            processor.set_audio_process_mode(AudioProcessManager::NETWORK);
            // The tone (from the playback thread) and the silent microphone are encoded and sent.
            ASSERT_TRUE(voice_test::wait_until([&] { return packets.load() > sent_before + 10; }));

            processor.set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
            ASSERT_TRUE(voice_test::wait_until(
                [&] { return processor.get_activity_level(AudioProcessManager::LOCAL_VOICE_ID) > 0.0F; }));
            for (int i = 0; i < 200; ++i) {
                processor.set_mic_boost(1.0 + (i % 3) * 0.5);
                processor.set_playback_amplification(0.5 + (i % 2));
                processor.set_volume_boost(AudioProcessManager::LOCAL_VOICE_ID, 1.0F);
                devices.set_process_capture_data(i % 2 == 0);
                (void)processor.get_capture_activity_level();
                (void)processor.get_average_playback_activity_level();
                if (i % 50 == 0) {
                    processor.reset_activity_levels();
                }
            }
            if (round == 1) {
                // Closes the devices of the old subsystem while their callbacks run.
                ASSERT_TRUE(devices.reinitialise());
            } else {
                devices.stop_all_devices();
            }
        }
    }
    EXPECT_GT(packets.load(), 0);
}
