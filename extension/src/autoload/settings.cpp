#include "autoload/settings.hpp"

#include "util/gd_error_names.hpp"
#include "util/gd_string_util.hpp"

#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/os.hpp>

#include <spdlog/spdlog.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

constexpr const char* SECTION = "voice_chat";
constexpr const char* ENABLED = "enabled";
constexpr const char* CAPTURE_DEVICE_INDEX = "preferred_capture_device_index";
constexpr const char* CAPTURE_DEVICE = "preferred_capture_device";
constexpr const char* PLAYBACK_DEVICE_INDEX = "preferred_playback_device_index";
constexpr const char* PLAYBACK_DEVICE = "preferred_playback_device";
constexpr const char* MICROPHONE_BOOST = "microphone_boost";
constexpr const char* PLAYBACK_AMPLIFICATION = "playback_amplification";
constexpr const char* USER_SCHEME = "user://";

// What lies at a "user://" path when it is something other than a regular
// file (a folder, a FIFO...), as a few words for a log line; nothing when it
// is a regular file or nothing is there. Only the file's status is asked for:
// the thing is never opened (opening a FIFO to read waits for a writer).
std::optional<const char*> non_regular_file(const char* user_path) {
    const godot::OS* os = godot::OS::get_singleton();
    if (os == nullptr || std::strncmp(user_path, USER_SCHEME, std::strlen(USER_SCHEME)) != 0) {
        return std::nullopt;
    }
    const std::filesystem::path path = std::filesystem::path(GDStringUtil::to_string(os->get_user_data_dir())) /
                                       (user_path + std::strlen(USER_SCHEME));
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory:
        return "a folder";
    case std::filesystem::file_type::fifo:
        return "a FIFO";
    case std::filesystem::file_type::socket:
        return "a socket";
    case std::filesystem::file_type::block:
        return "a block device";
    case std::filesystem::file_type::character:
        return "a character device";
    case std::filesystem::file_type::unknown:
        return "of an unknown kind";
    default:
        // Nothing there (or nothing that can be asked about), or a regular file.
        return std::nullopt;
    }
}

} // namespace

const char* const Settings::SAVE_LOCATION = "user://settings.cfg";

void Settings::_bind_methods() {}

Settings::Settings() {
    config_file.instantiate();
    load_settings();
}

void Settings::_ready() {
    set_process(false);
    set_process_input(false);
    set_physics_process(false);
}

bool Settings::is_voice_chat_enabled() const { return config_file->get_value(SECTION, ENABLED, false); }

Settings& Settings::set_voice_chat_enabled(bool enabled) {
    config_file->set_value(SECTION, ENABLED, enabled);
    return *this;
}

std::pair<int, std::string> Settings::get_device(const char* index_key, const char* name_key) const {
    const int index = config_file->get_value(SECTION, index_key, 0);
    const godot::String name = config_file->get_value(SECTION, name_key, godot::String());
    return {index, GDStringUtil::to_string(name)};
}

Settings& Settings::set_device(const char* index_key, const char* name_key, int index, const std::string& name) {
    config_file->set_value(SECTION, index_key, index);
    config_file->set_value(SECTION, name_key, GDStringUtil::to_string(name));
    return *this;
}

std::pair<int, std::string> Settings::get_preferred_capture_device() const {
    return get_device(CAPTURE_DEVICE_INDEX, CAPTURE_DEVICE);
}

Settings& Settings::set_preferred_capture_device(int index, const std::string& name) {
    return set_device(CAPTURE_DEVICE_INDEX, CAPTURE_DEVICE, index, name);
}

std::pair<int, std::string> Settings::get_preferred_playback_device() const {
    return get_device(PLAYBACK_DEVICE_INDEX, PLAYBACK_DEVICE);
}

Settings& Settings::set_preferred_playback_device(int index, const std::string& name) {
    return set_device(PLAYBACK_DEVICE_INDEX, PLAYBACK_DEVICE, index, name);
}

godot::Variant Settings::get_value(const char* section, const char* key, const godot::Variant& fallback) const {
    // The engine reports every missing key asked for without a default (a null
    // fallback) as an error: a key the file lacks is no error here.
    if (!config_file->has_section_key(section, key)) {
        return fallback;
    }
    return config_file->get_value(section, key, fallback);
}

double Settings::get_microphone_boost() const { return config_file->get_value(SECTION, MICROPHONE_BOOST, 1.0); }

Settings& Settings::set_microphone_boost(double boost) {
    config_file->set_value(SECTION, MICROPHONE_BOOST, boost);
    return *this;
}

double Settings::get_playback_amplification() const {
    return config_file->get_value(SECTION, PLAYBACK_AMPLIFICATION, 1.0);
}

Settings& Settings::set_playback_amplification(double amplification) {
    config_file->set_value(SECTION, PLAYBACK_AMPLIFICATION, amplification);
    return *this;
}

Settings& Settings::clear_settings() {
    config_file->clear();
    return *this;
}

bool Settings::load_settings() {
    if (!godot::FileAccess::file_exists(SAVE_LOCATION)) {
        // No file, or something other than a file (a folder, a FIFO), which
        // is not read and stays as it is.
        if (const auto kind = non_regular_file(SAVE_LOCATION)) {
            SPDLOG_ERROR("The settings file at {} is not a regular file ({}). Using the default settings.",
                         SAVE_LOCATION, *kind);
            return false;
        }
        SPDLOG_WARN("No settings file found at {}. Creating a new one.", SAVE_LOCATION);
        return true;
    }
    const godot::Error error = config_file->load(SAVE_LOCATION);
    if (error != godot::OK) {
        SPDLOG_ERROR("Failed to load settings from {}. Reason: {}", SAVE_LOCATION, EnumUtil::name(error));
        return false;
    }
    const godot::PackedStringArray sections = config_file->get_sections();
    int64_t settings_count = 0;
    for (int64_t i = 0; i < sections.size(); ++i) {
        settings_count += config_file->get_section_keys(sections[i]).size();
    }
    SPDLOG_INFO("Successfully loaded settings from {}. Sections count: {}, Settings count: {}", SAVE_LOCATION,
                sections.size(), settings_count);
    return true;
}

bool Settings::save_settings() {
    const godot::Error error = config_file->save(SAVE_LOCATION);
    if (error != godot::OK) {
        SPDLOG_ERROR("Failed to save settings to {}. Reason: {}", SAVE_LOCATION, EnumUtil::name(error));
        return false;
    }
    SPDLOG_INFO("Successfully saved settings to: {}", SAVE_LOCATION);
    return true;
}
