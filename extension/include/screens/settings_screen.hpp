#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace godot {
class Button;
class CheckButton;
class ColorRect;
class Label;
class OptionButton;
class Slider;
} // namespace godot
class MicTester;
class Settings;
class VoiceChat;

// The voice-chat settings page ("res://screens/settings_screen.tscn"): voice
// chat on or off, the capture and playback devices, the microphone boost and
// the playback volume, the voice service's test tone on the chosen playback
// device, and the embedded microphone self-test. Slider moves reach the live
// audio at once; the settings file changes through Save and through the device
// fallback alone. Save, Exit and "ui_cancel" return to the home screen; Reset
// restores the defaults.
//
// A preferred device is kept while the device at its stored index still has
// its stored name; otherwise the system default replaces it and the settings
// file is written at once - one write for both devices - unless the file
// could not be read (then only Save writes it).
//
// Main thread only; the audio threads belong to the voice service, reached
// only through its public operations.
class SettingsScreen : public godot::Control {
    GDCLASS(SettingsScreen, godot::Control)

public:
    static constexpr const char* DEFAULT_DEVICE_NAME = "Default";

    SettingsScreen() = default;
    ~SettingsScreen() override = default;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double delta) override;
    void _input(const godot::Ref<godot::InputEvent>& event) override;

    void on_exit_clicked() const;
    void on_save_clicked() const;
    void on_enabled_button_toggled(bool pressed);
    void on_capture_device_selected(int32_t index);
    void on_playback_device_selected(int32_t index);
    void on_reset_to_default_clicked();
    void on_mic_boost_slider_changed(float value);
    void on_playback_test_clicked();
    void on_playback_volume_slider_changed(float value);
    void on_mic_test_started();

    // The name at the index, or DEFAULT_DEVICE_NAME when there is none there.
    static std::string get_or_default(const std::vector<std::string>& names, int32_t index);
    // The index lies within the list and the name there is exactly `name`.
    static bool is_device_match(const std::vector<std::string>& names, int32_t index, const std::string& name);

    bool is_playback_test_running() const { return playback_test_running; }

protected:
    static void _bind_methods();

private:
    // Which of the two devices a fallback step works on.
    enum class DeviceKind { CAPTURE, PLAYBACK };

    void go_home() const;
    void start_playback_test();
    void stop_playback_test();
    bool android_request_record_audio_permission();
    // Selects the stored device or falls back to the default; true when the
    // default was stored in the settings (which then need saving).
    bool select_capture_devices_or_save_defaults(const std::vector<std::string>& names);
    bool select_playback_devices_or_save_defaults(const std::vector<std::string>& names);
    bool select_device_or_store_default(DeviceKind kind, const std::vector<std::string>& names);
    void populate_and_select_device_dropdowns();
    void update_control_nodes_from_config();
    void show_error(const char* text);

    Settings* settings = nullptr;
    VoiceChat* voice_chat = nullptr;
    godot::CheckButton* enabled_button = nullptr;
    godot::Button* exit_button = nullptr;
    godot::Button* save_button = nullptr;
    godot::Button* reset_button = nullptr;
    godot::OptionButton* capture_devices_dropdown = nullptr;
    MicTester* mic_tester = nullptr;
    godot::OptionButton* playback_devices_dropdown = nullptr;
    godot::ColorRect* playback_activity_rect = nullptr;
    godot::Slider* mic_boost_slider = nullptr;
    godot::Button* playback_test_button = nullptr;
    godot::Slider* volume_slider = nullptr;
    godot::Label* error_label = nullptr;
    bool playback_test_running = false;
    // The settings file exists but could not be read: only Save writes it.
    bool settings_file_unreadable = false;
};
