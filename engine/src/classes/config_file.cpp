#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "io/config_text.hpp"
#include "io/resource_paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <system_error>

namespace godot {

namespace {

std::string to_utf8(const String& p_text) {
    const CharString bytes = p_text.utf8();
    return std::string(bytes.get_data(), static_cast<size_t>(bytes.length()));
}

String from_utf8(const std::string& p_bytes) {
    return String::utf8(p_bytes.data(), static_cast<int64_t>(p_bytes.size()));
}

bool is_storable(Variant::Type p_type) {
    return p_type == Variant::NIL || p_type == Variant::BOOL || p_type == Variant::INT || p_type == Variant::FLOAT ||
           p_type == Variant::STRING;
}

// ---- writing -------------------------------------------------------------------

// A quoted string: backslashes and quotes escaped, a NUL as \u0000 (a raw one
// would end the file's text), line breaks kept as they are.
std::string quote(const std::string& p_text) {
    std::string out = "\"";
    for (char c : p_text) {
        if (c == '\0') {
            out += "\\u0000";
            continue;
        }
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool is_bare_key_char(char p_c) {
    return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9') || p_c == '_' ||
           p_c == '/' || p_c == '.' || p_c == '-';
}

std::string encode_key(const String& p_key) {
    const std::string key = to_utf8(p_key);
    bool bare = !key.empty();
    for (char c : key) {
        bare = bare && is_bare_key_char(c);
    }
    return bare ? key : quote(key);
}

std::string encode_float(double p_value) {
    if (std::isnan(p_value)) {
        return "nan";
    }
    if (std::isinf(p_value)) {
        return p_value > 0 ? "inf" : "inf_neg";
    }
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), p_value); // shortest text that reads back exactly
    std::string text(buf, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string encode_value(const Variant& p_value) {
    switch (p_value.get_type()) {
    case Variant::BOOL:
        return static_cast<bool>(p_value) ? "true" : "false";
    case Variant::INT:
        return std::to_string(static_cast<int64_t>(p_value));
    case Variant::FLOAT:
        return encode_float(static_cast<double>(p_value));
    case Variant::STRING:
        return quote(to_utf8(static_cast<String>(p_value)));
    default:
        return "null";
    }
}

} // namespace

// ---- ConfigFile ------------------------------------------------------------------

ConfigFile::Section* ConfigFile::find_section(const String& p_section) {
    for (auto& s : sections) {
        if (s.name == p_section) {
            return &s;
        }
    }
    return nullptr;
}

const ConfigFile::Section* ConfigFile::find_section(const String& p_section) const {
    for (const auto& s : sections) {
        if (s.name == p_section) {
            return &s;
        }
    }
    return nullptr;
}

void ConfigFile::set_value(const String& p_section, const String& p_key, const Variant& p_value) {
    ERR_FAIL_COND_MSG(!is_storable(p_value.get_type()),
                      String("The headless ConfigFile stores null, bool, int, float and String only, not ") +
                          Variant::get_type_name(p_value.get_type()) + ".");
    Section* section = find_section(p_section);
    if (p_value.get_type() == Variant::NIL) {
        if (section == nullptr) {
            return;
        }
        auto& values = section->values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it->first == p_key) {
                values.erase(it);
                break;
            }
        }
        if (values.empty()) {
            erase_section(p_section);
        }
        return;
    }
    if (section == nullptr) {
        sections.push_back({p_section, {}});
        section = &sections.back();
    }
    for (auto& entry : section->values) {
        if (entry.first == p_key) {
            entry.second = p_value;
            return;
        }
    }
    section->values.emplace_back(p_key, p_value);
}

Variant ConfigFile::get_value(const String& p_section, const String& p_key, const Variant& p_default) const {
    if (const Section* section = find_section(p_section)) {
        for (const auto& entry : section->values) {
            if (entry.first == p_key) {
                return entry.second;
            }
        }
    }
    ERR_FAIL_COND_V_MSG(p_default.get_type() == Variant::NIL, Variant(),
                        String("Couldn't find the given section \"") + p_section + "\" and key \"" + p_key +
                            "\", and no default was given.");
    return p_default;
}

bool ConfigFile::has_section(const String& p_section) const { return find_section(p_section) != nullptr; }

bool ConfigFile::has_section_key(const String& p_section, const String& p_key) const {
    const Section* section = find_section(p_section);
    if (section == nullptr) {
        return false;
    }
    for (const auto& entry : section->values) {
        if (entry.first == p_key) {
            return true;
        }
    }
    return false;
}

PackedStringArray ConfigFile::get_sections() const {
    PackedStringArray out;
    for (const auto& s : sections) {
        out.push_back(s.name);
    }
    return out;
}

PackedStringArray ConfigFile::get_section_keys(const String& p_section) const {
    const Section* section = find_section(p_section);
    ERR_FAIL_COND_V_MSG(section == nullptr, PackedStringArray(),
                        String("Cannot get keys from nonexistent section \"") + p_section + "\".");
    PackedStringArray out;
    for (const auto& entry : section->values) {
        out.push_back(entry.first);
    }
    return out;
}

void ConfigFile::erase_section(const String& p_section) {
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (it->name == p_section) {
            sections.erase(it);
            return;
        }
    }
    ERR_PRINT(String("Cannot erase nonexistent section \"") + p_section + "\".");
}

void ConfigFile::erase_section_key(const String& p_section, const String& p_key) {
    Section* section = find_section(p_section);
    ERR_FAIL_COND_MSG(section == nullptr,
                      String("Cannot erase key \"") + p_key + "\" from nonexistent section \"" + p_section + "\".");
    ERR_FAIL_COND_MSG(!has_section_key(p_section, p_key),
                      String("Cannot erase nonexistent key \"") + p_key + "\" from section \"" + p_section + "\".");
    set_value(p_section, p_key, Variant());
}

void ConfigFile::clear() { sections.clear(); }

String ConfigFile::encode_to_text() const {
    std::string out;
    bool first = true;
    // Keys outside any section can only be read back before the first tag.
    auto write_section = [&](const Section& p_section) {
        if (!first) {
            out += "\n";
        }
        first = false;
        if (!p_section.name.is_empty()) {
            out += "[" + to_utf8(p_section.name) + "]\n\n";
        }
        for (const auto& [key, value] : p_section.values) {
            out += encode_key(key) + "=" + encode_value(value) + "\n";
        }
    };
    if (const Section* unnamed = find_section(String())) {
        write_section(*unnamed);
    }
    for (const auto& s : sections) {
        if (!s.name.is_empty()) {
            write_section(s);
        }
    }
    return from_utf8(out);
}

Error ConfigFile::parse_text(const String& p_text, const String& p_source) {
    clear();
    std::vector<internal::ConfigSection> read;
    String error;
    const bool ok = internal::read_config_text(p_source, p_text, read, error);
    // Entries read before an error are kept, as the engine keeps them.
    for (const auto& section : read) {
        for (const auto& [key, value] : section.values) {
            if (!is_storable(value.get_type())) {
                ERR_PRINT(p_source + ": the headless ConfigFile reads null, bool, int, float and String only, not " +
                          Variant::get_type_name(value.get_type()) + " (key \"" + key + "\").");
                return ERR_PARSE_ERROR;
            }
            set_value(section.name, key, value);
        }
    }
    if (!ok) {
        ERR_PRINT(error);
        return ERR_PARSE_ERROR;
    }
    return OK;
}

Error ConfigFile::parse(const String& p_data) { return parse_text(p_data, String()); }

Error ConfigFile::load(const String& p_path) {
    const std::filesystem::path path = internal::globalize_path(p_path);
    if (path.empty()) {
        return ERR_FILE_CANT_OPEN;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return ERR_FILE_CANT_OPEN;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
    }
    std::string text;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return ERR_FILE_CANT_READ;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return parse_text(from_utf8(text), p_path);
}

Error ConfigFile::save(const String& p_path) {
    const std::filesystem::path path = internal::globalize_path(p_path);
    if (path.empty()) {
        return ERR_FILE_CANT_OPEN;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return ERR_FILE_CANT_OPEN;
    }
    // Written beside the target and renamed over it, so a failed save leaves the
    // previous file as it was.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const std::string text = to_utf8(encode_to_text());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return ERR_FILE_CANT_OPEN;
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, ec);
            return ERR_FILE_CANT_WRITE;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return ERR_FILE_CANT_WRITE;
    }
    return OK;
}

void ConfigFile::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_value", "section", "key", "value"), &ConfigFile::set_value);
    ClassDB::bind_method(D_METHOD("get_value", "section", "key", "default"), &ConfigFile::get_value, Variant());
    ClassDB::bind_method(D_METHOD("has_section", "section"), &ConfigFile::has_section);
    ClassDB::bind_method(D_METHOD("has_section_key", "section", "key"), &ConfigFile::has_section_key);
    ClassDB::bind_method(D_METHOD("get_sections"), &ConfigFile::get_sections);
    ClassDB::bind_method(D_METHOD("get_section_keys", "section"), &ConfigFile::get_section_keys);
    ClassDB::bind_method(D_METHOD("erase_section", "section"), &ConfigFile::erase_section);
    ClassDB::bind_method(D_METHOD("erase_section_key", "section", "key"), &ConfigFile::erase_section_key);
    ClassDB::bind_method(D_METHOD("load", "path"), &ConfigFile::load);
    ClassDB::bind_method(D_METHOD("parse", "data"), &ConfigFile::parse);
    ClassDB::bind_method(D_METHOD("save", "path"), &ConfigFile::save);
    ClassDB::bind_method(D_METHOD("encode_to_text"), &ConfigFile::encode_to_text);
    ClassDB::bind_method(D_METHOD("clear"), &ConfigFile::clear);
}

void internal::register_config_file_classes() { ClassDB::register_class<ConfigFile>(); }

} // namespace godot
