#include "screens/settings_screen.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/settings.hpp"
#include "screen_ui/settings_screen/mic_tester.hpp"
#include "screens/loading_screen.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

const char* const HOME_SCREEN = "res://screens/HomeScreen.tscn";

constexpr double SLIDER_MIN = 0.0;
constexpr double SLIDER_MAX = 2.5;
constexpr double SLIDER_STEP = 0.5;

template <typename T>
T* child_of(godot::Node* parent, const char* name) {
    return parent == nullptr ? nullptr : parent->get_node<T>(godot::NodePath(name));
}

void set_up_slider(godot::Slider* slider) {
    slider->set_min(SLIDER_MIN);
    slider->set_max(SLIDER_MAX);
    slider->set_step(SLIDER_STEP);
}

// A gain read from the settings file, put into its slider, and the value the
// voice node gets: the slider's, which clamps and snaps it as a user's move
// does. Without the slider the value is clamped to the slider's range (a
// number that is none gives the default 1).
double apply_stored_gain(godot::Slider* slider, double stored) {
    const double gain = std::isfinite(stored) ? std::clamp(stored, SLIDER_MIN, SLIDER_MAX) : 1.0;
    if (slider == nullptr) {
        return gain;
    }
    slider->set_value(gain);
    return slider->get_value();
}

} // namespace

void SettingsScreen::_bind_methods() {
    GDBind::method<&SettingsScreen::on_exit_clicked>();
    GDBind::method<&SettingsScreen::on_save_clicked>();
    GDBind::method<&SettingsScreen::on_enabled_button_toggled>("pressed");
    GDBind::method<&SettingsScreen::on_capture_device_selected>("index");
    GDBind::method<&SettingsScreen::on_playback_device_selected>("index");
    GDBind::method<&SettingsScreen::on_reset_to_default_clicked>();
    GDBind::method<&SettingsScreen::on_mic_boost_slider_changed>("value");
    GDBind::method<&SettingsScreen::on_playback_test_clicked>();
    GDBind::method<&SettingsScreen::on_playback_volume_slider_changed>("value");
    GDBind::method<&SettingsScreen::on_mic_test_started>();
}

void SettingsScreen::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    voice_chat = get_node<VoiceChat>(godot::NodePath("/root/GlobalVoiceChat"));
    if (voice_chat != nullptr) {
        voice_chat->stop_all_devices();
        voice_chat->set_process_capture_data(true);
    }
    LoadingScreen::preload({HOME_SCREEN});
}

void SettingsScreen::_exit_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    if (voice_chat != nullptr) {
        voice_chat->stop_all_devices();
    }
    LoadingScreen::unload({HOME_SCREEN});
}

void SettingsScreen::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    error_label = child_of<godot::Label>(this, "ErrorLabel");
    if (!GDUtil::is_editor_mode()) {
        settings = Autoloads::settings(*this);
        if (settings != nullptr && !settings->load_settings()) {
            settings_file_unreadable = true;
            show_error("Failed to load settings");
        }
    }

    auto* voice_chat_label = child_of<godot::Label>(this, "VoiceChatLabel");
    enabled_button = child_of<godot::CheckButton>(voice_chat_label, "EnabledButton");
    if (enabled_button != nullptr) {
        GDUtil::connect(enabled_button, "toggled", GDBind::callable<&SettingsScreen::on_enabled_button_toggled>(this),
                        0);
    }

    auto* capture_label = child_of<godot::Label>(voice_chat_label, "CaptureDevicesLabel");
    capture_devices_dropdown = child_of<godot::OptionButton>(capture_label, "CaptureDevicesDropdown");
    if (capture_devices_dropdown != nullptr) {
        GDUtil::connect(capture_devices_dropdown, "item_selected",
                        GDBind::callable<&SettingsScreen::on_capture_device_selected>(this), 0);
    }
    mic_tester = child_of<MicTester>(capture_label, "MicTester");
    if (mic_tester != nullptr) {
        GDUtil::connect(mic_tester, "mic_test_started", GDBind::callable<&SettingsScreen::on_mic_test_started>(this),
                        0);
    }

    auto* playback_label = child_of<godot::Label>(voice_chat_label, "PlaybackDevicesLabel");
    playback_devices_dropdown = child_of<godot::OptionButton>(playback_label, "PlaybackDevicesDropdown");
    if (playback_devices_dropdown != nullptr) {
        GDUtil::connect(playback_devices_dropdown, "item_selected",
                        GDBind::callable<&SettingsScreen::on_playback_device_selected>(this), 0);
    }

    auto* boost_label = child_of<godot::Label>(capture_label, "BoostLabel");
    mic_boost_slider = child_of<godot::Slider>(boost_label, "MicBoostSlider");
    if (mic_boost_slider != nullptr) {
        set_up_slider(mic_boost_slider);
        GDUtil::connect(mic_boost_slider, "value_changed",
                        GDBind::callable<&SettingsScreen::on_mic_boost_slider_changed>(this), 0);
        if (voice_chat != nullptr) {
            voice_chat->set_mic_boost(mic_boost_slider->get_value());
        }
    }

    auto* volume_label = child_of<godot::Label>(playback_label, "VolumeLabel");
    volume_slider = child_of<godot::Slider>(volume_label, "VolumeSlider");
    if (volume_slider != nullptr) {
        set_up_slider(volume_slider);
        GDUtil::connect(volume_slider, "value_changed",
                        GDBind::callable<&SettingsScreen::on_playback_volume_slider_changed>(this), 0);
        if (voice_chat != nullptr) {
            voice_chat->set_playback_amplification(volume_slider->get_value());
        }
    }

    exit_button = child_of<godot::Button>(this, "ExitButton");
    save_button = child_of<godot::Button>(this, "SaveButton");
    reset_button = child_of<godot::Button>(this, "ResetButton");
    playback_test_button = child_of<godot::Button>(playback_label, "PlaybackTestButton");
    playback_activity_rect = child_of<godot::ColorRect>(playback_test_button, "PlaybackActivityRect");

    if (!GDUtil::is_editor_mode() && voice_chat != nullptr) {
        if (voice_chat->update_device_info()) {
            update_control_nodes_from_config();
        } else {
            show_error("Failed to initialise voice chat");
        }
    }

    if (exit_button != nullptr) {
        GDUtil::connect(exit_button, "pressed", GDBind::callable<&SettingsScreen::on_exit_clicked>(this), 0);
    }
    if (save_button != nullptr) {
        GDUtil::connect(save_button, "pressed", GDBind::callable<&SettingsScreen::on_save_clicked>(this), 0);
    }
    if (reset_button != nullptr) {
        GDUtil::connect(reset_button, "pressed", GDBind::callable<&SettingsScreen::on_reset_to_default_clicked>(this),
                        0);
    }
    if (playback_test_button != nullptr) {
        GDUtil::connect(playback_test_button, "pressed",
                        GDBind::callable<&SettingsScreen::on_playback_test_clicked>(this), 0);
    }
    set_process(true);
    set_process_input(true);
    set_physics_process(false);
}

void SettingsScreen::_process(double) {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    const bool playing = playback_test_running || (mic_tester != nullptr && mic_tester->is_playing());
    const float level = playing && voice_chat != nullptr ? voice_chat->get_average_playback_activity_level() : 0.0F;
    MicTester::update_device_activity_rect(level, playback_activity_rect);
}

void SettingsScreen::_input(const godot::Ref<godot::InputEvent>& event) {
    if (event.is_null()) {
        return;
    }
    if (event->is_action_pressed("ui_cancel", false, false)) {
        go_home();
    }
}

void SettingsScreen::go_home() const { LoadingScreen::switch_scene(HOME_SCREEN, get_tree()); }

void SettingsScreen::on_exit_clicked() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    go_home();
}

void SettingsScreen::on_save_clicked() const {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (settings != nullptr) {
        const bool enabled = enabled_button != nullptr && enabled_button->is_pressed();
        const int32_t capture_index =
            capture_devices_dropdown != nullptr ? capture_devices_dropdown->get_selected() : -1;
        const int32_t playback_index =
            playback_devices_dropdown != nullptr ? playback_devices_dropdown->get_selected() : -1;
        static const std::vector<std::string> no_devices;
        const std::string capture_name =
            get_or_default(voice_chat != nullptr ? voice_chat->get_capture_device_names() : no_devices, capture_index);
        const std::string playback_name = get_or_default(
            voice_chat != nullptr ? voice_chat->get_playback_device_names() : no_devices, playback_index);
        const double boost = voice_chat != nullptr ? voice_chat->get_mic_boost() : 1.0;
        const double volume = volume_slider != nullptr ? volume_slider->get_value() : 1.0;
        settings->set_voice_chat_enabled(enabled)
            .set_preferred_capture_device(capture_index, capture_name)
            .set_preferred_playback_device(playback_index, playback_name)
            .set_microphone_boost(boost)
            .set_playback_amplification(volume);
        // A failed save is logged by the settings service and keeps the old file.
        settings->save_settings();
    }
    go_home();
}

void SettingsScreen::on_enabled_button_toggled(bool pressed) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (pressed) {
        android_request_record_audio_permission();
    }
}

void SettingsScreen::on_capture_device_selected(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (mic_tester != nullptr) {
        mic_tester->set_capture_device_index(index);
    }
}

void SettingsScreen::on_playback_device_selected(int32_t index) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (mic_tester != nullptr) {
        mic_tester->set_playback_device_index(index);
    }
}

void SettingsScreen::on_reset_to_default_clicked() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (settings != nullptr) {
        settings->clear_settings();
    }
    if (mic_tester != nullptr) {
        mic_tester->stop();
    }
    stop_playback_test();
    if (voice_chat == nullptr) {
        return;
    }
    voice_chat->stop_all_devices();
    voice_chat->clear();
    update_control_nodes_from_config();
    if (voice_chat->is_initialised()) {
        if (error_label != nullptr) {
            error_label->hide();
        }
    } else {
        show_error("Failed to initialise voice chat");
    }
}

void SettingsScreen::on_mic_boost_slider_changed(float value) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (voice_chat != nullptr) {
        voice_chat->set_mic_boost(value);
    }
}

void SettingsScreen::on_playback_test_clicked() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (playback_test_running) {
        stop_playback_test();
        return;
    }
    if (voice_chat != nullptr) {
        voice_chat->set_audio_process_mode(AudioProcessManager::LOCAL_PLAYBACK);
    }
    start_playback_test();
}

void SettingsScreen::on_playback_volume_slider_changed(float value) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (voice_chat != nullptr) {
        voice_chat->set_playback_amplification(value);
    }
}

void SettingsScreen::on_mic_test_started() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (voice_chat != nullptr) {
        voice_chat->stop_playback_device();
    }
    stop_playback_test();
}

std::string SettingsScreen::get_or_default(const std::vector<std::string>& names, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= names.size()) {
        return DEFAULT_DEVICE_NAME;
    }
    return names[static_cast<size_t>(index)];
}

bool SettingsScreen::is_device_match(const std::vector<std::string>& names, int32_t index, const std::string& name) {
    return index >= 0 && static_cast<size_t>(index) < names.size() && names[static_cast<size_t>(index)] == name;
}

void SettingsScreen::start_playback_test() {
    playback_test_running = true;
    if (playback_test_button != nullptr) {
        playback_test_button->set_text("Stop");
    }
    if (mic_tester != nullptr) {
        mic_tester->stop();
    }
    if (voice_chat == nullptr) {
        return;
    }
    voice_chat->set_is_using_wave_form(true);
    voice_chat->clear();
    const int32_t index = playback_devices_dropdown != nullptr ? playback_devices_dropdown->get_selected() : -1;
    if (voice_chat->start_playback_device(index)) {
        if (error_label != nullptr) {
            error_label->hide();
        }
        return;
    }
    playback_test_running = false;
    if (playback_test_button != nullptr) {
        playback_test_button->set_text("Test");
    }
    voice_chat->stop_playback_device();
    voice_chat->reset_activity_levels();
    show_error("Failed to start playback device");
}

void SettingsScreen::stop_playback_test() {
    playback_test_running = false;
    if (playback_test_button != nullptr) {
        playback_test_button->set_text("Test");
    }
    if (voice_chat != nullptr) {
        voice_chat->stop_playback_device();
        voice_chat->reset_activity_levels();
    }
}

bool SettingsScreen::android_request_record_audio_permission() {
    if (voice_chat == nullptr) {
        return false;
    }
    if (voice_chat->has_record_audio_permission()) {
        return true;
    }
    if (!godot::OS::get_singleton()->request_permission("RECORD_AUDIO")) {
        show_error("Please grant the microphone permission to use the voice chat feature");
        return false;
    }
    if (error_label != nullptr) {
        error_label->hide();
    }
    voice_chat->set_has_record_audio_permission(true);
    voice_chat->stop_all_devices();
    voice_chat->clear();
    voice_chat->reset_activity_levels();
    return voice_chat->reinitialise();
}

bool SettingsScreen::select_capture_devices_or_save_defaults(const std::vector<std::string>& names) {
    return select_device_or_store_default(DeviceKind::CAPTURE, names);
}

bool SettingsScreen::select_playback_devices_or_save_defaults(const std::vector<std::string>& names) {
    return select_device_or_store_default(DeviceKind::PLAYBACK, names);
}

bool SettingsScreen::select_device_or_store_default(DeviceKind kind, const std::vector<std::string>& names) {
    const bool capture = kind == DeviceKind::CAPTURE;
    godot::OptionButton* dropdown = capture ? capture_devices_dropdown : playback_devices_dropdown;
    const auto select = [&](int32_t index) {
        if (dropdown != nullptr) {
            dropdown->select(index);
        }
        if (mic_tester != nullptr) {
            if (capture) {
                mic_tester->set_capture_device_index(index);
            } else {
                mic_tester->set_playback_device_index(index);
            }
        }
    };
    const auto [stored_index, stored_name] =
        capture ? settings->get_preferred_capture_device() : settings->get_preferred_playback_device();
    if (!names.empty() && is_device_match(names, stored_index, stored_name)) {
        select(stored_index);
        return false;
    }
    const std::optional<std::pair<int32_t, std::string>> fallback =
        capture ? voice_chat->get_default_capture_device() : voice_chat->get_default_playback_device();
    if (fallback.has_value()) {
        const auto& [default_index, default_name] = *fallback;
        if (capture) {
            SPDLOG_WARN("Preferred capture device of index {} and name {} not found. Using default device index {} "
                        "and name {}",
                        stored_index, stored_name, default_index, default_name);
            settings->set_preferred_capture_device(default_index, default_name);
        } else {
            SPDLOG_WARN("Preferred playback device of index {} and name {} not found. Using default device index {} "
                        "and name {}",
                        stored_index, stored_name, default_index, default_name);
            settings->set_preferred_playback_device(default_index, default_name);
        }
        select(default_index);
        return true;
    }
    if (capture) {
        SPDLOG_WARN("No capture devices found. Using default device name: {}", DEFAULT_DEVICE_NAME);
    } else {
        SPDLOG_WARN("No playback devices found. Using default device name: {}", DEFAULT_DEVICE_NAME);
    }
    if (dropdown != nullptr) {
        dropdown->clear();
        dropdown->add_item(DEFAULT_DEVICE_NAME);
    }
    return false;
}

void SettingsScreen::populate_and_select_device_dropdowns() {
    if (settings == nullptr || voice_chat == nullptr) {
        return;
    }
    const std::vector<std::string>& capture_names = voice_chat->get_capture_device_names();
    const std::vector<std::string>& playback_names = voice_chat->get_playback_device_names();
    for (auto [dropdown, names] :
         {std::pair{capture_devices_dropdown, &capture_names}, std::pair{playback_devices_dropdown, &playback_names}}) {
        if (dropdown == nullptr) {
            continue;
        }
        dropdown->clear();
        for (const std::string& name : *names) {
            dropdown->add_item(GDStringUtil::to_string(name));
        }
        if (dropdown->get_item_count() == 0) {
            dropdown->add_item(DEFAULT_DEVICE_NAME);
        }
    }
    // Both fallbacks first, then one write of the file for whatever they stored.
    const bool capture_stored = select_capture_devices_or_save_defaults(capture_names);
    const bool playback_stored = select_playback_devices_or_save_defaults(playback_names);
    if (!capture_stored && !playback_stored) {
        return;
    }
    if (settings_file_unreadable) {
        // Written now, the file would keep only what the settings hold in memory.
        SPDLOG_WARN("The default devices are in use; the settings file, which could not be read, is left as it is "
                    "until the settings are saved");
        return;
    }
    if (!settings->save_settings()) {
        SPDLOG_WARN("The default devices are in use but could not be kept in the settings file");
    }
}

void SettingsScreen::update_control_nodes_from_config() {
    if (settings == nullptr) {
        return;
    }
    if (enabled_button != nullptr) {
        enabled_button->set_pressed(settings->is_voice_chat_enabled());
    }
    // The file may hold any number: the voice node gets what the sliders show.
    const double boost = apply_stored_gain(mic_boost_slider, settings->get_microphone_boost());
    const double volume = apply_stored_gain(volume_slider, settings->get_playback_amplification());
    if (voice_chat != nullptr) {
        voice_chat->set_mic_boost(boost);
        voice_chat->set_playback_amplification(volume);
    }
    populate_and_select_device_dropdowns();
}

void SettingsScreen::show_error(const char* text) {
    if (error_label == nullptr) {
        return;
    }
    error_label->set_text(text);
    error_label->show();
}
