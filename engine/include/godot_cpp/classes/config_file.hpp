#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <utility>
#include <vector>

namespace godot {

// Sections of key=value pairs kept in the engine's text format:
//
//   [voice_chat]
//
//   enabled=true
//   microphone_boost=1.5
//   preferred_capture_device="Built-in Microphone"
//
// Sections and keys keep the order in which they were first set. This stand-in
// reads and writes the value types null, bool, int, float and String (a file
// holding another type fails to load).
class ConfigFile : public RefCounted {
    GODOT_STANDIN_ENGINE_CLASS(ConfigFile, RefCounted)

public:
    // Setting null erases the key, and the section once it has no keys left.
    void set_value(const String& p_section, const String& p_key, const Variant& p_value);
    // The stored value, or p_default; an absent key without a default is an error.
    Variant get_value(const String& p_section, const String& p_key, const Variant& p_default = Variant()) const;
    bool has_section(const String& p_section) const;
    bool has_section_key(const String& p_section, const String& p_key) const;
    PackedStringArray get_sections() const;
    PackedStringArray get_section_keys(const String& p_section) const;
    void erase_section(const String& p_section);
    void erase_section_key(const String& p_section, const String& p_key);
    void clear();

    // Replaces the contents with the file's. ERR_FILE_NOT_FOUND or
    // ERR_FILE_CANT_OPEN when the file cannot be opened, ERR_PARSE_ERROR when its
    // text is malformed (the entries read before the error are kept).
    Error load(const String& p_path);
    // Replaces the contents with the text's; errors as load.
    Error parse(const String& p_data);
    // Writes every section. ERR_FILE_CANT_OPEN when the file cannot be created,
    // ERR_FILE_CANT_WRITE when writing it fails; the previous file stays intact
    // on failure.
    Error save(const String& p_path);
    String encode_to_text() const;

protected:
    static void _bind_methods();

private:
    struct Section {
        String name;
        std::vector<std::pair<String, Variant>> values;
    };
    Section* find_section(const String& p_section);
    const Section* find_section(const String& p_section) const;
    Error parse_text(const String& p_text, const String& p_source);

    std::vector<Section> sections;
};

} // namespace godot
