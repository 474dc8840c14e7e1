#pragma once
// Files of "[section]" headers and "key=value" lines in the engine's value
// text (project.godot, .gdextension). Not installed.

#include <godot_cpp/variant/variant.hpp>

#include <utility>
#include <vector>

namespace godot::internal {

struct ConfigSection {
    String name;                                    // empty for the lines before the first header
    std::vector<std::pair<String, Variant>> values; // in file order

    const Variant* find(const char* p_key) const;
};

// Reads the text of p_path; on failure r_error holds "path:line - Parse Error: ...".
bool read_config_text(const String& p_path, const String& p_text, std::vector<ConfigSection>& r_sections,
                      String& r_error);
// The same for a file on disk.
bool read_config_file(const String& p_path, std::vector<ConfigSection>& r_sections, String& r_error);

const ConfigSection* find_section(const std::vector<ConfigSection>& p_sections, const char* p_name);

} // namespace godot::internal
