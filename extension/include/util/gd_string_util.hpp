#pragma once

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Conversions between the engine's text and standard strings, which hold UTF-8
// throughout the library.
class GDStringUtil {
public:
    GDStringUtil() = delete;

    // Every byte of the text's UTF-8 encoding.
    static std::string to_string(const godot::String& text);
    static std::string to_string(const godot::StringName& name);
    // The bytes up to the first NUL, decoded as UTF-8.
    static godot::String to_string(const std::string& text);
    static godot::String to_string(const std::string_view& text);

    // The text as a decimal number (optional sign, digits only) that fits the
    // type; otherwise 0 and an error record.
    static int32_t to_int32(const godot::String& text);
    static int64_t to_int64(const godot::String& text);
};
