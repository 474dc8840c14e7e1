#pragma once

#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <string>
#include <utility>

// The player's voice-chat preferences, kept in "user://settings.cfg" (section
// "voice_chat"); the autoload at "/root/Settings". Setters change memory only;
// save_settings writes the file. Main thread only.
class Settings : public godot::Node {
    GDCLASS(Settings, godot::Node)

public:
    static const char* const SAVE_LOCATION;

    // Loads the settings file.
    Settings();
    // Keeps nothing that was not saved.
    ~Settings() override = default;

    void _ready() override;

    bool is_voice_chat_enabled() const;
    Settings& set_voice_chat_enabled(bool enabled);
    // Index and name of the preferred device.
    std::pair<int, std::string> get_preferred_capture_device() const;
    Settings& set_preferred_capture_device(int index, const std::string& name);
    std::pair<int, std::string> get_preferred_playback_device() const;
    Settings& set_preferred_playback_device(int index, const std::string& name);
    double get_microphone_boost() const;
    Settings& set_microphone_boost(double boost);
    double get_playback_amplification() const;
    Settings& set_playback_amplification(double amplification);
    // A value of any section of the file (the network section, say), or
    // `fallback` when the file has none.
    godot::Variant get_value(const char* section, const char* key, const godot::Variant& fallback) const;

    // Forgets every value in memory; the file stays until the next save.
    Settings& clear_settings();
    // Reads the file into memory. A missing file is a first start: a warning,
    // the defaults, and true. False when the file cannot be read or parsed,
    // and when the path holds something other than a file (a folder, a FIFO),
    // which is not opened.
    bool load_settings();
    // Writes the values to the file; false when that fails.
    bool save_settings();

protected:
    static void _bind_methods();

private:
    // A device's index and name, kept under two keys.
    std::pair<int, std::string> get_device(const char* index_key, const char* name_key) const;
    Settings& set_device(const char* index_key, const char* name_key, int index, const std::string& name);

    godot::Ref<godot::ConfigFile> config_file;
};
