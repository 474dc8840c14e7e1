#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace godot {

namespace {

std::u32string from_latin1(const char* p) {
    std::u32string out;
    if (p == nullptr) {
        return out;
    }
    for (; *p; ++p) {
        out.push_back(static_cast<unsigned char>(*p));
    }
    return out;
}

bool is_whitespace(char32_t c) { return c <= 32; }

} // namespace

String::String(const char* p_latin1) : data(from_latin1(p_latin1)) {}

String::String(const char32_t* p_utf32) {
    if (p_utf32 != nullptr) {
        data = p_utf32;
    }
}

String::String(const StringName& p_name) : String(p_name.text()) {}

String::String(const NodePath& p_path) {
    if (p_path.absolute) {
        data.push_back(U'/');
    }
    for (size_t i = 0; i < p_path.names.size(); ++i) {
        if (i > 0) {
            data.push_back(U'/');
        }
        data += String(p_path.names[i]).data;
    }
    for (const StringName& sub : p_path.subnames) {
        data.push_back(U':');
        data += String(sub).data;
    }
}

String String::utf8(const char* p_utf8, int64_t p_len) {
    String s;
    s.parse_utf8(p_utf8, p_len);
    return s;
}

Error String::parse_utf8(const char* p_utf8, int64_t p_len) {
    data.clear();
    if (p_utf8 == nullptr) {
        return OK;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(p_utf8);
    const unsigned char* end = p_len >= 0 ? p + p_len : nullptr;
    // Skip a byte order mark.
    if ((end == nullptr || end - p >= 3) && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
    }
    bool replaced = false;
    // Decoding stops at the end or at the first NUL, as the engine's does.
    while (p != end && *p) {
        unsigned char c = *p;
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            data.push_back(0xFFFD);
            replaced = true;
            ++p;
            continue;
        }
        const unsigned char* q = p + 1;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++q) {
            if (q == end || (*q & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*q & 0x3F);
        }
        static constexpr char32_t min_for_length[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (!ok) {
            data.push_back(0xFFFD);
            replaced = true;
            ++p;
            continue;
        }
        data.push_back(cp);
        p = q;
    }
    if (replaced) {
        ERR_PRINT("Unicode parsing error, some characters were replaced with \xEF\xBF\xBD (U+FFFD)");
        return ERR_INVALID_DATA;
    }
    return OK;
}

CharString String::utf8() const {
    std::string out;
    out.reserve(data.size());
    for (char32_t c : data) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out += "\xEF\xBF\xBD";
        }
    }
    return CharString(std::move(out));
}

CharString String::ascii() const {
    std::string out;
    for (char32_t c : data) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return CharString(std::move(out));
}

String String::chr(char32_t p_char) { return String(std::u32string(1, p_char)); }

String String::num(double p_num, int p_decimals) {
    if (std::isnan(p_num)) {
        return "nan";
    }
    if (std::isinf(p_num)) {
        return p_num > 0 ? "inf" : "-inf";
    }
    char buf[64];
    if (p_decimals >= 0) {
        std::snprintf(buf, sizeof(buf), "%.*f", p_decimals, p_num);
    } else {
        std::snprintf(buf, sizeof(buf), "%.14g", p_num);
    }
    return String(buf);
}

String String::num_int64(int64_t p_num, int p_base, bool p_capitalize_hex) {
    if (p_num < 0) {
        uint64_t magnitude = static_cast<uint64_t>(-(p_num + 1)) + 1;
        return String("-") + num_uint64(magnitude, p_base, p_capitalize_hex);
    }
    return num_uint64(static_cast<uint64_t>(p_num), p_base, p_capitalize_hex);
}

String String::num_uint64(uint64_t p_num, int p_base, bool p_capitalize_hex) {
    char buf[72];
    auto result = std::to_chars(buf, buf + sizeof(buf), p_num, p_base);
    std::string s(buf, result.ptr);
    if (p_capitalize_hex) {
        for (char& c : s) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return String(s.c_str());
}

bool String::operator==(const char* p_latin1) const {
    if (p_latin1 == nullptr) {
        return data.empty();
    }
    size_t i = 0;
    for (; p_latin1[i]; ++i) {
        if (i >= data.size() || data[i] != static_cast<unsigned char>(p_latin1[i])) {
            return false;
        }
    }
    return i == data.size();
}

String String::operator+(const String& p_other) const { return String(data + p_other.data); }
String String::operator+(const char* p_latin1) const { return String(data + from_latin1(p_latin1)); }
String& String::operator+=(const String& p_other) {
    data += p_other.data;
    return *this;
}
String& String::operator+=(const char* p_latin1) {
    data += from_latin1(p_latin1);
    return *this;
}

String operator+(const char* p_left, const String& p_right) { return String(p_left) + p_right; }
bool operator==(const char* p_left, const String& p_right) { return p_right == p_left; }
bool operator!=(const char* p_left, const String& p_right) { return !(p_right == p_left); }

String String::substr(int64_t p_from, int64_t p_len) const {
    if (p_from < 0 || p_from >= length()) {
        return String();
    }
    if (p_len < 0 || p_from + p_len > length()) {
        p_len = length() - p_from;
    }
    return String(data.substr(static_cast<size_t>(p_from), static_cast<size_t>(p_len)));
}

String String::left(int64_t p_length) const {
    if (p_length < 0) {
        p_length = std::max<int64_t>(0, length() + p_length);
    }
    return String(data.substr(0, static_cast<size_t>(std::min(p_length, length()))));
}

String String::right(int64_t p_length) const {
    if (p_length < 0) {
        p_length = std::max<int64_t>(0, length() + p_length);
    }
    p_length = std::min(p_length, length());
    return String(data.substr(static_cast<size_t>(length() - p_length)));
}

int64_t String::find(const String& p_what, int64_t p_from) const {
    if (p_from < 0) {
        return -1;
    }
    size_t pos = data.find(p_what.data, static_cast<size_t>(p_from));
    return pos == std::u32string::npos ? -1 : static_cast<int64_t>(pos);
}

int64_t String::rfind(const String& p_what, int64_t p_from) const {
    size_t pos = data.rfind(p_what.data, p_from < 0 ? std::u32string::npos : static_cast<size_t>(p_from));
    return pos == std::u32string::npos ? -1 : static_cast<int64_t>(pos);
}

bool String::begins_with(const String& p_text) const {
    return data.size() >= p_text.data.size() && data.compare(0, p_text.data.size(), p_text.data) == 0;
}

bool String::ends_with(const String& p_text) const {
    return data.size() >= p_text.data.size() &&
           data.compare(data.size() - p_text.data.size(), p_text.data.size(), p_text.data) == 0;
}

PackedStringArray String::split(const String& p_delimiter, bool p_allow_empty, int64_t p_maxsplit) const {
    PackedStringArray out;
    if (p_delimiter.is_empty()) {
        for (char32_t c : data) {
            out.push_back(chr(c));
        }
        return out;
    }
    size_t from = 0;
    while (true) {
        if (p_maxsplit > 0 && out.size() == p_maxsplit) {
            out.push_back(String(data.substr(from)));
            break;
        }
        size_t pos = data.find(p_delimiter.data, from);
        String part(data.substr(from, pos == std::u32string::npos ? std::u32string::npos : pos - from));
        if (p_allow_empty || !part.is_empty()) {
            out.push_back(part);
        }
        if (pos == std::u32string::npos) {
            break;
        }
        from = pos + p_delimiter.data.size();
    }
    return out;
}

String String::join(const PackedStringArray& p_parts) const {
    String out;
    for (int64_t i = 0; i < p_parts.size(); ++i) {
        if (i > 0) {
            out += *this;
        }
        out += p_parts[i];
    }
    return out;
}

String String::strip_edges(bool p_left, bool p_right) const {
    size_t begin = 0, end = data.size();
    if (p_left) {
        while (begin < end && is_whitespace(data[begin])) {
            ++begin;
        }
    }
    if (p_right) {
        while (end > begin && is_whitespace(data[end - 1])) {
            --end;
        }
    }
    return String(data.substr(begin, end - begin));
}

String String::to_lower() const {
    std::u32string out = data;
    for (char32_t& c : out) {
        if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c += 32;
        }
    }
    return String(out);
}

String String::to_upper() const {
    std::u32string out = data;
    for (char32_t& c : out) {
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
            c -= 32;
        }
    }
    return String(out);
}

String String::replace(const String& p_what, const String& p_forwhat) const {
    if (p_what.is_empty()) {
        return *this;
    }
    std::u32string out;
    size_t from = 0;
    while (true) {
        size_t pos = data.find(p_what.data, from);
        if (pos == std::u32string::npos) {
            break;
        }
        out += data.substr(from, pos - from);
        out += p_forwhat.data;
        from = pos + p_what.data.size();
    }
    out += data.substr(from);
    return String(out);
}

String String::repeat(int64_t p_count) const {
    std::u32string out;
    for (int64_t i = 0; i < p_count; ++i) {
        out += data;
    }
    return String(out);
}

String String::lpad(int64_t p_min_length, const String& p_character) const {
    String out = *this;
    while (out.length() < p_min_length) {
        out = p_character + out;
    }
    return out;
}

String String::rpad(int64_t p_min_length, const String& p_character) const {
    String out = *this;
    while (out.length() < p_min_length) {
        out += p_character;
    }
    return out;
}

String String::pad_zeros(int64_t p_digits) const {
    String s = *this;
    bool negative = s.begins_with("-");
    if (negative) {
        s = s.substr(1);
    }
    int64_t dot = s.find(".");
    int64_t int_len = dot < 0 ? s.length() : dot;
    while (int_len < p_digits) {
        s = String("0") + s;
        ++int_len;
    }
    return negative ? String("-") + s : s;
}

bool String::is_valid_int() const {
    size_t i = 0;
    if (data.empty()) {
        return false;
    }
    if (data[0] == U'+' || data[0] == U'-') {
        i = 1;
    }
    if (i >= data.size()) {
        return false;
    }
    for (; i < data.size(); ++i) {
        if (data[i] < U'0' || data[i] > U'9') {
            return false;
        }
    }
    return true;
}

bool String::is_valid_float() const {
    std::string s = utf8().get_data();
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return end != nullptr && *end == '\0' && s.find_first_of("0123456789") != std::string::npos;
}

int64_t String::to_int() const {
    // Reads the leading integer, after white space; 0 when there is none, and
    // saturates on overflow.
    size_t i = 0;
    while (i < data.size() && is_whitespace(data[i])) {
        ++i;
    }
    bool negative = false;
    if (i < data.size() && (data[i] == U'-' || data[i] == U'+')) {
        negative = data[i] == U'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < data.size() && data[i] >= U'0' && data[i] <= U'9'; ++i) {
        int digit = static_cast<int>(data[i] - U'0');
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

double String::to_float() const { return std::strtod(utf8().get_data(), nullptr); }

String String::get_file() const {
    int64_t sep = std::max(rfind("/"), rfind("\\"));
    return sep < 0 ? *this : substr(sep + 1);
}

String String::get_base_dir() const {
    int64_t prefix_end = 0;
    int64_t scheme = find("://");
    if (scheme >= 0) {
        prefix_end = scheme + 3;
    } else if (begins_with("/")) {
        prefix_end = 1;
    }
    String rest = substr(prefix_end);
    int64_t sep = std::max(rest.rfind("/"), rest.rfind("\\"));
    String head = left(prefix_end);
    return sep < 0 ? head : head + rest.left(sep);
}

String String::get_extension() const {
    String file = get_file();
    int64_t dot = file.rfind(".");
    return dot < 0 ? String() : file.substr(dot + 1);
}

String String::get_basename() const {
    int64_t dot = rfind(".");
    int64_t sep = std::max(rfind("/"), rfind("\\"));
    return (dot < 0 || dot < sep) ? *this : left(dot);
}

String String::path_join(const String& p_file) const {
    if (is_empty()) {
        return p_file;
    }
    if (ends_with("/") || (!p_file.is_empty() && p_file.begins_with("/"))) {
        return *this + p_file;
    }
    return *this + "/" + p_file;
}

bool String::is_absolute_path() const { return begins_with("/") || find("://") >= 0; }

uint32_t String::hash() const {
    // djb2 over the code points, as the engine hashes its strings.
    uint32_t h = 5381;
    for (char32_t c : data) {
        h = ((h << 5) + h) + static_cast<uint32_t>(c);
    }
    return h;
}

int64_t String::count(const String& p_what) const {
    if (p_what.is_empty()) {
        return 0;
    }
    int64_t n = 0;
    size_t from = 0;
    while ((from = data.find(p_what.data, from)) != std::u32string::npos) {
        ++n;
        from += p_what.data.size();
    }
    return n;
}

} // namespace godot
