#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/char_string.hpp>

#include <cstdint>
#include <string>

namespace godot {

class StringName;
class NodePath;
class PackedStringArray;

// The engine's text type: a sequence of Unicode code points.
// Narrow C strings are read as Latin-1; UTF-8 goes through String::utf8().
class String {
public:
    String() = default;
    String(const char* p_latin1);
    String(const char32_t* p_utf32);
    String(const StringName& p_name);
    String(const NodePath& p_path);

    // Decodes UTF-8; `p_len` < 0 reads up to the terminating NUL.
    static String utf8(const char* p_utf8, int64_t p_len = -1);
    Error parse_utf8(const char* p_utf8, int64_t p_len = -1);
    CharString utf8() const;
    CharString ascii() const;

    static String chr(char32_t p_char);
    static String num(double p_num, int p_decimals = -1);
    static String num_int64(int64_t p_num, int p_base = 10, bool p_capitalize_hex = false);
    static String num_uint64(uint64_t p_num, int p_base = 10, bool p_capitalize_hex = false);

    int64_t length() const { return static_cast<int64_t>(data.size()); }
    bool is_empty() const { return data.empty(); }
    const char32_t* ptr() const { return data.c_str(); }
    const char32_t& operator[](int64_t p_index) const { return data[static_cast<size_t>(p_index)]; }
    char32_t& operator[](int64_t p_index) { return data[static_cast<size_t>(p_index)]; }

    bool operator==(const String& p_other) const { return data == p_other.data; }
    bool operator!=(const String& p_other) const { return data != p_other.data; }
    bool operator==(const char* p_latin1) const;
    bool operator!=(const char* p_latin1) const { return !(*this == p_latin1); }
    bool operator<(const String& p_other) const { return data < p_other.data; }
    bool operator<=(const String& p_other) const { return data <= p_other.data; }
    bool operator>(const String& p_other) const { return data > p_other.data; }
    bool operator>=(const String& p_other) const { return data >= p_other.data; }

    String operator+(const String& p_other) const;
    String operator+(const char* p_latin1) const;
    String& operator+=(const String& p_other);
    String& operator+=(const char* p_latin1);

    String substr(int64_t p_from, int64_t p_len = -1) const;
    String left(int64_t p_length) const;
    String right(int64_t p_length) const;
    int64_t find(const String& p_what, int64_t p_from = 0) const;
    int64_t rfind(const String& p_what, int64_t p_from = -1) const;
    bool contains(const String& p_what) const { return find(p_what) >= 0; }
    bool begins_with(const String& p_text) const;
    bool ends_with(const String& p_text) const;
    PackedStringArray split(const String& p_delimiter = "", bool p_allow_empty = true, int64_t p_maxsplit = 0) const;
    String join(const PackedStringArray& p_parts) const;
    String strip_edges(bool p_left = true, bool p_right = true) const;
    String to_lower() const;
    String to_upper() const;
    String replace(const String& p_what, const String& p_forwhat) const;
    String repeat(int64_t p_count) const;
    String lpad(int64_t p_min_length, const String& p_character = " ") const;
    String rpad(int64_t p_min_length, const String& p_character = " ") const;
    String pad_zeros(int64_t p_digits) const;
    bool is_valid_int() const;
    bool is_valid_float() const;
    int64_t to_int() const;
    double to_float() const;
    String get_file() const;
    String get_base_dir() const;
    String get_extension() const;
    String get_basename() const;
    String path_join(const String& p_file) const;
    bool is_absolute_path() const;
    uint32_t hash() const;
    int64_t count(const String& p_what) const;

private:
    explicit String(std::u32string p_data) : data(std::move(p_data)) {}
    std::u32string data;
};

String operator+(const char* p_left, const String& p_right);
bool operator==(const char* p_left, const String& p_right);
bool operator!=(const char* p_left, const String& p_right);

} // namespace godot
