#pragma once

#include <cstdint>
#include <string>

namespace godot {

// A narrow character buffer as returned by String::utf8() and String::ascii().
class CharString {
public:
    CharString() = default;
    explicit CharString(std::string p_data) : data(std::move(p_data)) {}

    // NUL-terminated.
    const char* get_data() const { return data.c_str(); }
    const char* ptr() const { return data.c_str(); }
    // Bytes without the terminator.
    int64_t length() const { return static_cast<int64_t>(data.size()); }
    // Bytes with the terminator.
    int64_t size() const { return static_cast<int64_t>(data.size()) + 1; }

private:
    std::string data;
};

} // namespace godot
