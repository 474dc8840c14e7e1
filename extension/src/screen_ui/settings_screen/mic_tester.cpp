/*
 * Runs the microphone test on the settings screen as a small state machine with the states IDLE,
 * RECORDING, PLAYING and ERROR. Each transition sets mic_test_state and then calls action, which
 * applies that state's help text, button caption, timer and VoiceChat device setup. A single
 * one-shot timer serves two roles: it caps a recording at MAX_RECORDING_SECONDS, and it then times
 * playback to the recorded length plus PLAYBACK_TAIL_SECONDS. While recording, _process feeds the
 * capture level into a bar whose width and opacity ease toward it frame by frame.
 */
#include "screen_ui/settings_screen/mic_tester.hpp"

#include "util/gd_bind.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <chrono>
#include <cmath>

namespace {

const char* const IDLE_HELP = "Click \"Test\" to record";
const char* const RECORDING_HELP = "Recording... Click \"Play\" to stop recording and hear your beautiful voice";
const char* const PLAYBACK_HELP = "Playing back... Click \"Stop\" to stop conclude the microphone test";
const char* const FAILURE_HELP = "Failed to start microphone test";

// The meter's full width, at level 1.
constexpr float METER_WIDTH = 500.0F;
// The share of the way to its target that the meter's opacity moves per call.
constexpr float METER_FADE = 0.05F;

} // namespace

void MicTester::_bind_methods() {
    GDBind::method<&MicTester::on_mic_test_clicked>();
    GDBind::method<&MicTester::on_mic_record_timer_timeout>();
    godot::ClassDB::add_signal(get_class_static(), godot::MethodInfo("mic_test_started"));
}

void MicTester::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    // Left null in the editor; every later path either checks it or is reached only after a check.
    voice_chat = get_node<VoiceChat>(godot::NodePath("/root/GlobalVoiceChat"));
}

void MicTester::_exit_tree() {
    // The settings screen stops the devices when it leaves.
}

void MicTester::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    mic_record_timer = get_node<godot::Timer>(godot::NodePath("MicRecordTimer"));
    if (mic_record_timer != nullptr) {
        // One-shot, so each start gives a single timeout, which on_mic_record_timer_timeout reads
        // against the current state.
        mic_record_timer->set_wait_time(MAX_RECORDING_SECONDS);
        mic_record_timer->set_one_shot(true);
        mic_record_timer->set_autostart(false);
        GDUtil::connect(mic_record_timer, "timeout", GDBind::callable<&MicTester::on_mic_record_timer_timeout>(this),
                        0);
    }
    mic_test_button = get_node<godot::Button>(godot::NodePath("MicTestButton"));
    if (mic_test_button != nullptr) {
        GDUtil::connect(mic_test_button, "pressed", GDBind::callable<&MicTester::on_mic_test_clicked>(this), 0);
        mic_test_help_label = mic_test_button->get_node<godot::Label>(godot::NodePath("MicTestHelpLabel"));
    }
    display_mic_test_help(IDLE_HELP, false);
    mic_activity_rect = get_node<godot::ColorRect>(godot::NodePath("MicActivityRect"));
    set_process(true);
    set_process_input(false);
    set_physics_process(false);
}

void MicTester::_process(double) {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    // Outside recording the level is 0, so the meter fades and shrinks back.
    const float level =
        mic_test_state == RECORDING && voice_chat != nullptr ? voice_chat->get_capture_activity_level() : 0.0F;
    update_device_activity_rect(level, mic_activity_rect);
}

void MicTester::update_device_activity_rect(float level, godot::ColorRect* rect) {
    if (rect == nullptr) {
        return;
    }
    const godot::Color colour = rect->get_color();
    const godot::Color modulate = rect->get_modulate();
    // Opacity aims between 0.5 at silence and 1 at full level and moves 5% of the remaining way
    // per call: from 0.5 with level 1 the target is 1 and alpha becomes 0.525.
    const float target = std::lerp(0.5F, 1.0F, level);
    const float alpha = std::lerp(modulate.a, target, METER_FADE);
    rect->set_modulate(godot::Color(colour.r, colour.g, colour.b, alpha));

    const godot::Vector2 size = rect->get_size();
    float width = size.x;
    // Width steps 1 pixel per call toward level times 500, so level 0.2 aims at 100; in silence it
    // shrinks 3 pixels per call.
    const float wanted = level * METER_WIDTH;
    if (wanted > width) {
        width += 1.0F;
    } else if (wanted < width) {
        width -= level <= 0.0F ? 3.0F : 1.0F;
    }
    rect->set_size(godot::Vector2(width, size.y), false);
}

void MicTester::set_capture_device_index(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    capture_device_index = index;
    // A device change restarts the capture device only while recording; a failed start ends the
    // test in the error state.
    if (mic_test_state == RECORDING && voice_chat != nullptr && !voice_chat->start_capture_device(index)) {
        process_error_state();
    }
}

void MicTester::set_playback_device_index(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    playback_device_index = index;
    if (mic_test_state == PLAYING && voice_chat != nullptr && !voice_chat->start_playback_device(index)) {
        process_error_state();
    }
}

void MicTester::stop() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    // Resets to IDLE from any state, stops the timer and every device, and clears buffered audio
    // and activity levels.
    mic_test_state = IDLE;
    display_mic_test_help(IDLE_HELP, false);
    if (mic_test_button != nullptr) {
        mic_test_button->set_text("Test");
    }
    if (mic_record_timer != nullptr) {
        mic_record_timer->stop();
    }
    if (voice_chat != nullptr) {
        voice_chat->stop_all_devices();
        voice_chat->clear();
        voice_chat->reset_activity_levels();
    }
}

void MicTester::on_mic_test_clicked() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    // One button cycles the test: record, then play, then stop.
    switch (mic_test_state) {
    case RECORDING:
        finish_recording();
        break;
    case IDLE:
    case ERROR:
        start_mic_test();
        break;
    case PLAYING:
        mic_test_state = IDLE;
        action();
        break;
    }
}

void MicTester::on_mic_record_timer_timeout() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (mic_test_state == RECORDING) {
        // The longest recording is over: play it back.
        finish_recording();
        return;
    }
    // The playback time is over.
    mic_test_state = IDLE;
    action();
}

void MicTester::start_mic_test() {
    // Without VoiceChat the test goes straight to the error display.
    if (voice_chat == nullptr) {
        mic_test_state = ERROR;
        recording_start_time = get_current_time();
        action();
        return;
    }
    // Devices, buffers and levels are reset before capture so that nothing from an earlier test
    // carries over.
    voice_chat->stop_all_devices();
    voice_chat->set_is_using_wave_form(false);
    voice_chat->clear();
    voice_chat->reset_activity_levels();
    // mic_test_started is emitted only when capture actually starts.
    if (android_request_record_audio_permission() && voice_chat->start_capture_device(capture_device_index)) {
        mic_test_state = RECORDING;
        recording_start_time = get_current_time();
        action();
        GDUtil::emit_signal(this, "mic_test_started");
        return;
    }
    mic_test_state = ERROR;
    recording_start_time = get_current_time();
    action();
}

// Called only after voice_chat has been checked for null. After a newly granted permission,
// VoiceChat is torn down and reinitialised before capture starts.
bool MicTester::android_request_record_audio_permission() {
    if (voice_chat->has_record_audio_permission()) {
        return true;
    }
    if (!godot::OS::get_singleton()->request_permission("RECORD_AUDIO")) {
        return false;
    }
    voice_chat->set_has_record_audio_permission(true);
    voice_chat->stop_all_devices();
    voice_chat->clear();
    voice_chat->reset_activity_levels();
    voice_chat->reinitialise();
    return true;
}

void MicTester::display_mic_test_help(const char* text, bool error) {
    if (mic_test_help_label == nullptr) {
        return;
    }
    mic_test_help_label->set_text(text);
    mic_test_help_label->add_theme_color_override("font_color", error ? GDColours::RED : GDColours::WHITE);
}

void MicTester::process_recording_state() {
    display_mic_test_help(RECORDING_HELP, false);
    if (mic_test_button != nullptr) {
        mic_test_button->set_text("Play");
    }
    if (mic_record_timer != nullptr) {
        // The wait time is set again because playback changes it.
        mic_record_timer->set_wait_time(MAX_RECORDING_SECONDS);
        mic_record_timer->start();
    }
    voice_chat->set_audio_process_mode(AudioProcessManager::LOCAL_RECORDING);
}

void MicTester::process_playback_state() {
    display_mic_test_help(PLAYBACK_HELP, false);
    if (mic_test_button != nullptr) {
        mic_test_button->set_text("Stop");
    }
    if (mic_record_timer != nullptr) {
        mic_record_timer->stop();
    }
    voice_chat->stop_capture_device();
    voice_chat->set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
    if (mic_record_timer != nullptr) {
        // Converts milliseconds to seconds: a 4000 ms recording gives a wait of 4 s plus
        // PLAYBACK_TAIL_SECONDS, and that timeout ends playback.
        const double recorded_seconds = static_cast<double>(get_current_time() - recording_start_time) * 0.001;
        mic_record_timer->set_wait_time(recorded_seconds + PLAYBACK_TAIL_SECONDS);
        mic_record_timer->start();
    }
}

void MicTester::finish_recording() {
    if (voice_chat != nullptr && voice_chat->start_playback_device(playback_device_index)) {
        mic_test_state = PLAYING;
        action();
        return;
    }
    mic_test_state = ERROR;
    action();
}

void MicTester::process_error_state() {
    // stop runs first because it writes the idle help text and resets the state to IDLE; the
    // failure text then replaces the help, so after an error the tester sits in IDLE showing red
    // text.
    stop();
    display_mic_test_help(FAILURE_HELP, true);
}

void MicTester::action() {
    switch (mic_test_state) {
    case IDLE:
        stop();
        break;
    case ERROR:
        process_error_state();
        break;
    case RECORDING:
        process_recording_state();
        break;
    case PLAYING:
        process_playback_state();
        break;
    }
}

// Steady-clock milliseconds; only differences, such as the recording length, mean anything.
int64_t MicTester::get_current_time() {
    const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}
