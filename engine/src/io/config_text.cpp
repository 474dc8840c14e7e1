#include "io/config_text.hpp"

#include "io/resource_paths.hpp"
#include "io/variant_text.hpp"

#include <fstream>
#include <sstream>

namespace godot::internal {

const Variant* ConfigSection::find(const char* p_key) const {
    for (const auto& entry : values) {
        if (entry.first == p_key) {
            return &entry.second;
        }
    }
    return nullptr;
}

bool read_config_text(const String& p_path, const String& p_text, std::vector<ConfigSection>& r_sections,
                      String& r_error) {
    VariantTextReader reader(p_text);
    r_sections.clear();
    r_sections.push_back(ConfigSection());
    while (true) {
        VariantTextReader::Entry kind;
        VariantTextReader::Tag tag;
        String key, error;
        Variant value;
        if (!reader.next_entry(kind, tag, key, value, error)) {
            r_error = p_path + ":" + String::num_int64(reader.get_line()) + " - Parse Error: " + error;
            return false;
        }
        if (kind == VariantTextReader::Entry::END) {
            return true;
        }
        if (kind == VariantTextReader::Entry::TAG) {
            if (!tag.fields.empty()) {
                r_error = p_path + ":" + String::num_int64(tag.line) + " - Parse Error: Section [" + tag.name +
                          "] takes no fields";
                return false;
            }
            r_sections.push_back(ConfigSection{tag.name, {}});
        } else {
            r_sections.back().values.emplace_back(key, value);
        }
    }
}

bool read_config_file(const String& p_path, std::vector<ConfigSection>& r_sections, String& r_error) {
    std::ifstream in(globalize_path(p_path), std::ios::binary);
    if (!in) {
        r_error = String("Cannot open file '") + p_path + "'.";
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    return read_config_text(p_path, String::utf8(data.c_str(), static_cast<int64_t>(data.size())), r_sections, r_error);
}

const ConfigSection* find_section(const std::vector<ConfigSection>& p_sections, const char* p_name) {
    for (const auto& section : p_sections) {
        if (section.name == p_name) {
            return &section;
        }
    }
    return nullptr;
}

} // namespace godot::internal
