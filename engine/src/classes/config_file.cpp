#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "core/project_paths.hpp"
#include "headless_internal.hpp"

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

void append_code_point_utf8(std::string& r_out, char32_t p_cp) {
    if (p_cp > 0x10FFFF || (p_cp >= 0xD800 && p_cp <= 0xDFFF)) p_cp = 0xFFFD;
    const CharString bytes = String::chr(p_cp).utf8();
    r_out.append(bytes.get_data(), static_cast<size_t>(bytes.length()));
}

// A quoted string: backslashes and quotes escaped, line breaks kept as they are.
std::string quote(const std::string& p_text) {
    std::string out = "\"";
    for (char c : p_text) {
        if (c == '\\' || c == '"') out.push_back('\\');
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
    for (char c : key) bare = bare && is_bare_key_char(c);
    return bare ? key : quote(key);
}

std::string encode_float(double p_value) {
    if (std::isnan(p_value)) return "nan";
    if (std::isinf(p_value)) return p_value > 0 ? "inf" : "inf_neg";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), p_value);  // shortest text that reads back exactly
    std::string text(buf, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string encode_value(const Variant& p_value) {
    switch (p_value.get_type()) {
        case Variant::BOOL: return static_cast<bool>(p_value) ? "true" : "false";
        case Variant::INT: return std::to_string(static_cast<int64_t>(p_value));
        case Variant::FLOAT: return encode_float(static_cast<double>(p_value));
        case Variant::STRING: return quote(to_utf8(static_cast<String>(p_value)));
        default: return "null";
    }
}

// ---- reading -------------------------------------------------------------------

class TextReader {
public:
    explicit TextReader(const std::string& p_text) : text(p_text) {}

    int line_number() const { return line; }
    const std::string& error() const { return error_text; }
    bool at_end() const { return pos >= text.size(); }
    bool peek_is(char p_c) const { return !at_end() && text[pos] == p_c; }

    // Blanks, line breaks and comments (from ';' or '#' to the end of the line).
    void skip_blank_lines() {
        while (!at_end()) {
            const char c = text[pos];
            if (c == ';' || c == '#') {
                while (!at_end() && text[pos] != '\n') ++pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else {
                return;
            }
        }
    }

    // "[name]" up to the end of its line.
    bool read_section_tag(std::string& r_name) {
        ++pos;  // '['
        const size_t close = text.find_first_of("]\n", pos);
        if (close == std::string::npos || text[close] != ']') return fail("Unterminated section tag");
        r_name = text.substr(pos, close - pos);
        pos = close + 1;
        return expect_line_end();
    }

    // key=value up to the end of its line (a quoted value may span lines).
    bool read_assignment(std::string& r_key, Variant& r_value) {
        if (text[pos] == '"') {
            ++pos;
            if (!read_quoted(r_key)) return false;
            skip_inline_blanks();
            if (at_end() || text[pos] != '=') return fail("Expected '=' after the key");
        } else {
            const size_t eq = text.find_first_of("=\n", pos);
            if (eq == std::string::npos || text[eq] != '=') return fail("Expected '=' after the key");
            r_key = text.substr(pos, eq - pos);
            while (!r_key.empty() && (r_key.back() == ' ' || r_key.back() == '\t')) r_key.pop_back();
            pos = eq;
            if (r_key.empty()) return fail("Expected a key before '='");
        }
        ++pos;  // '='
        skip_inline_blanks();
        if (!read_value(r_value)) return false;
        return expect_line_end();
    }

private:
    void advance() {
        if (text[pos] == '\n') ++line;
        ++pos;
    }

    bool fail(const char* p_message) {
        error_text = p_message;
        return false;
    }

    void skip_inline_blanks() {
        while (!at_end() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
    }

    bool expect_line_end() {
        skip_inline_blanks();
        if (at_end() || text[pos] == '\n' || text[pos] == ';' || text[pos] == '#') return true;
        return fail("Unexpected text after the entry");
    }

    static int hex_digit(char p_c) {
        if (p_c >= '0' && p_c <= '9') return p_c - '0';
        if (p_c >= 'a' && p_c <= 'f') return p_c - 'a' + 10;
        if (p_c >= 'A' && p_c <= 'F') return p_c - 'A' + 10;
        return -1;
    }

    bool read_hex(int p_digits, char32_t& r_cp) {
        r_cp = 0;
        for (int i = 0; i < p_digits; ++i) {
            const int d = at_end() ? -1 : hex_digit(text[pos]);
            if (d < 0) return fail("Malformed hexadecimal escape in string");
            r_cp = (r_cp << 4) | static_cast<char32_t>(d);
            ++pos;
        }
        return true;
    }

    // After the opening quote: the text up to the closing quote, escapes resolved.
    bool read_quoted(std::string& r_out) {
        r_out.clear();
        while (true) {
            if (at_end()) return fail("Unterminated string");
            const char c = text[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c != '\\') {
                r_out.push_back(c);
                advance();
                continue;
            }
            ++pos;
            if (at_end()) return fail("Unterminated string");
            const char e = text[pos++];
            switch (e) {
                case 'n': r_out.push_back('\n'); break;
                case 't': r_out.push_back('\t'); break;
                case 'r': r_out.push_back('\r'); break;
                case 'b': r_out.push_back('\b'); break;
                case 'f': r_out.push_back('\f'); break;
                case '"':
                case '\'':
                case '\\':
                case '/': r_out.push_back(e); break;
                case 'u':
                case 'U': {
                    char32_t cp = 0;
                    if (!read_hex(e == 'u' ? 4 : 6, cp)) return false;
                    // A UTF-16 surrogate pair written as two escapes.
                    if (cp >= 0xD800 && cp <= 0xDBFF && text.compare(pos, 2, "\\u") == 0) {
                        pos += 2;
                        char32_t low = 0;
                        if (!read_hex(4, low)) return false;
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            append_code_point_utf8(r_out, 0xFFFD);
                            cp = low;
                        }
                    }
                    append_code_point_utf8(r_out, cp);
                    break;
                }
                default: return fail("Invalid escape sequence in string");
            }
        }
    }

    bool read_value(Variant& r_value) {
        if (at_end() || text[pos] == '\n') return fail("Expected a value after '='");
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            std::string s;
            if (!read_quoted(s)) return false;
            r_value = from_utf8(s);
            return true;
        }
        if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) return read_number(r_value);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
            const size_t start = pos;
            while (!at_end() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_')) ++pos;
            const std::string word = text.substr(start, pos - start);
            if (word == "true") r_value = true;
            else if (word == "false") r_value = false;
            else if (word == "null") r_value = Variant();
            else if (word == "nan") r_value = std::nan("");
            else if (word == "inf") r_value = HUGE_VAL;
            else if (word == "inf_neg") r_value = -HUGE_VAL;
            else {
                error_text = "Unexpected identifier '" + word + "' (this stand-in reads null, bool, int, float and String)";
                return false;
            }
            return true;
        }
        return fail("Unexpected character where a value was expected");
    }

    bool read_number(Variant& r_value) {
        const size_t start = pos;
        while (!at_end()) {
            const char c = text[pos];
            const bool exponent_sign = (c == '-' || c == '+') && pos > start && (text[pos - 1] == 'e' || text[pos - 1] == 'E');
            if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || exponent_sign || pos == start) {
                ++pos;
            } else {
                break;
            }
        }
        std::string token = text.substr(start, pos - start);
        if (!token.empty() && token[0] == '+') token.erase(0, 1);
        const char* first = token.data();
        const char* last = token.data() + token.size();
        if (token.find_first_of(".eE") == std::string::npos) {
            int64_t value = 0;
            const auto result = std::from_chars(first, last, value);
            if (result.ec != std::errc() || result.ptr != last) return fail("Malformed integer");
            r_value = value;
            return true;
        }
        double value = 0.0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec != std::errc() || result.ptr != last) return fail("Malformed number");
        r_value = value;
        return true;
    }

    const std::string& text;
    size_t pos = 0;
    int line = 1;
    std::string error_text;
};

} // namespace

// ---- ConfigFile ------------------------------------------------------------------

ConfigFile::Section* ConfigFile::find_section(const String& p_section) {
    for (auto& s : sections) {
        if (s.name == p_section) return &s;
    }
    return nullptr;
}

const ConfigFile::Section* ConfigFile::find_section(const String& p_section) const {
    for (const auto& s : sections) {
        if (s.name == p_section) return &s;
    }
    return nullptr;
}

void ConfigFile::set_value(const String& p_section, const String& p_key, const Variant& p_value) {
    ERR_FAIL_COND_MSG(!is_storable(p_value.get_type()),
                      String("The headless ConfigFile stores null, bool, int, float and String only, not ") +
                          Variant::get_type_name(p_value.get_type()) + ".");
    Section* section = find_section(p_section);
    if (p_value.get_type() == Variant::NIL) {
        if (section == nullptr) return;
        auto& values = section->values;
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it->first == p_key) {
                values.erase(it);
                break;
            }
        }
        if (values.empty()) erase_section(p_section);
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
            if (entry.first == p_key) return entry.second;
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
    if (section == nullptr) return false;
    for (const auto& entry : section->values) {
        if (entry.first == p_key) return true;
    }
    return false;
}

PackedStringArray ConfigFile::get_sections() const {
    PackedStringArray out;
    for (const auto& s : sections) out.push_back(s.name);
    return out;
}

PackedStringArray ConfigFile::get_section_keys(const String& p_section) const {
    const Section* section = find_section(p_section);
    ERR_FAIL_COND_V_MSG(section == nullptr, PackedStringArray(),
                        String("Cannot get keys from nonexistent section \"") + p_section + "\".");
    PackedStringArray out;
    for (const auto& entry : section->values) out.push_back(entry.first);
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
    ERR_FAIL_COND_MSG(section == nullptr, String("Cannot erase key \"") + p_key + "\" from nonexistent section \"" +
                                              p_section + "\".");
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
        if (!first) out += "\n";
        first = false;
        if (!p_section.name.is_empty()) out += "[" + to_utf8(p_section.name) + "]\n\n";
        for (const auto& [key, value] : p_section.values) out += encode_key(key) + "=" + encode_value(value) + "\n";
    };
    if (const Section* unnamed = find_section(String())) write_section(*unnamed);
    for (const auto& s : sections) {
        if (!s.name.is_empty()) write_section(s);
    }
    return from_utf8(out);
}

Error ConfigFile::parse_text(const std::string& p_text, const String& p_source) {
    clear();
    TextReader reader(p_text);
    String section;
    while (true) {
        reader.skip_blank_lines();
        if (reader.at_end()) return OK;
        const int line = reader.line_number();
        bool ok = false;
        std::string name;
        Variant value;
        if (reader.peek_is('[')) {
            ok = reader.read_section_tag(name);
            if (ok) section = from_utf8(name);
        } else {
            ok = reader.read_assignment(name, value);
            if (ok) set_value(section, from_utf8(name), value);
        }
        if (!ok) {
            ERR_PRINT(String("ConfigFile parse error at ") + p_source + ":" + String::num_int64(line) + ": " +
                      from_utf8(reader.error()) + ".");
            return ERR_PARSE_ERROR;
        }
    }
}

Error ConfigFile::parse(const String& p_data) { return parse_text(to_utf8(p_data), String()); }

Error ConfigFile::load(const String& p_path) {
    const std::filesystem::path path = internal::globalize_path(p_path);
    if (path.empty()) return ERR_FILE_CANT_OPEN;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return ERR_FILE_CANT_OPEN;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERR_FILE_NOT_FOUND : ERR_FILE_CANT_OPEN;
    std::string text;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof(buf));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ERR_FILE_CANT_READ;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return parse_text(text, p_path);
}

Error ConfigFile::save(const String& p_path) {
    const std::filesystem::path path = internal::globalize_path(p_path);
    if (path.empty()) return ERR_FILE_CANT_OPEN;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return ERR_FILE_CANT_OPEN;
    // Written beside the target and renamed over it, so a failed save leaves the
    // previous file as it was.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const std::string text = to_utf8(encode_to_text());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return ERR_FILE_CANT_OPEN;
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

namespace {
const internal::EngineClassRegistrar registrar([] { ClassDB::register_class<ConfigFile>(); });
} // namespace

} // namespace godot
