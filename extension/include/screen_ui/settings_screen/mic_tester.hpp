#pragma once

#include <godot_cpp/classes/control.hpp>

#include <cstdint>

namespace godot {
class Button;
class ColorRect;
class Label;
class Timer;
} // namespace godot
class VoiceChat;

// The settings screen's microphone self-test: one press records the chosen
// microphone into the local voice for at most 10 seconds, the next press (or
// the end of the 10 seconds) plays the recording back on the chosen playback
// device for as long as it was recorded plus 0.2 seconds, then the test is idle
// again. While recording, "MicActivityRect" widens and brightens with the
// microphone level.
//
// Children: "MicTestButton" (Button) with "MicTestHelpLabel" (Label),
// "MicActivityRect" (ColorRect) and "MicRecordTimer" (Timer).
//
// Main thread only. The audio runs on the voice service's device threads; the
// tester reads only the service's atomic microphone level. The recording is
// timed on the steady clock, so a change of the wall clock cannot stretch or
// cut the playback.
class MicTester : public godot::Control {
    GDCLASS(MicTester, godot::Control)

public:
    enum MicTestState : int32_t {
        IDLE = 0,
        // A start failed; left for IDLE at once, with the failure text shown.
        ERROR = 1,
        RECORDING = 2,
        PLAYING = 3,
    };

    // The longest recording.
    static constexpr double MAX_RECORDING_SECONDS = 10.0;
    // Played back beyond the recording's length.
    static constexpr double PLAYBACK_TAIL_SECONDS = 0.2;

    MicTester() = default;
    ~MicTester() override = default;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;

    // The meter: the rectangle's opacity eases toward 0.5..1 with the level and
    // its width creeps toward level x 500 pixels (falling faster in silence).
    static void update_device_activity_rect(float level, godot::ColorRect* rect);

    // The device to record from and the one to play to; a change while that
    // phase runs switches the running device.
    void set_capture_device_index(int32_t index);
    void set_playback_device_index(int32_t index);
    // Back to idle: the timer stops, both devices stop, the queues and voices empty.
    void stop();
    bool is_playing() const { return mic_test_state == PLAYING; }
    bool is_recording() const { return mic_test_state == RECORDING; }
    MicTestState get_mic_test_state() const { return mic_test_state; }

    void on_mic_test_clicked();
    void on_mic_record_timer_timeout();

protected:
    static void _bind_methods();

private:
    void start_mic_test();
    bool android_request_record_audio_permission();
    void display_mic_test_help(const char* text, bool error);
    void process_recording_state();
    void process_playback_state();
    void finish_recording();
    void process_error_state();
    void action();
    // Milliseconds on the steady clock.
    static int64_t get_current_time();

    MicTestState mic_test_state = IDLE;
    godot::Button* mic_test_button = nullptr;
    godot::Label* mic_test_help_label = nullptr;
    godot::ColorRect* mic_activity_rect = nullptr;
    godot::Timer* mic_record_timer = nullptr;
    VoiceChat* voice_chat = nullptr;
    int32_t capture_device_index = 0;
    int32_t playback_device_index = 0;
    int64_t recording_start_time = 0;
};
