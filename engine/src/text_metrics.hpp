#pragma once
// The headless engine's stand-in font. Not installed.
//
// Every character is 0.6 x the font size wide and every line 1.4 x the font size high; lines split on "\n" and the
// widest line gives the width. Text with no character still takes one line's height. Labels and buttons measure
// their minimum size with it, so containers place them the same way on every machine.

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <algorithm>
#include <cstdint>

namespace godot::internal {

constexpr float CHARACTER_WIDTH_PER_FONT_SIZE = 0.6f;
constexpr float LINE_HEIGHT_PER_FONT_SIZE = 1.4f;

inline Vector2 text_size(const String& p_text, int32_t p_font_size) {
    int64_t lines = 1;
    int64_t widest = 0;
    int64_t current = 0;
    for (int64_t i = 0; i < p_text.length(); ++i) {
        if (p_text[i] == U'\n') {
            ++lines;
            current = 0;
            continue;
        }
        widest = std::max(widest, ++current);
    }
    const auto size = static_cast<float>(p_font_size);
    return Vector2(static_cast<float>(widest) * CHARACTER_WIDTH_PER_FONT_SIZE * size,
                   static_cast<float>(lines) * LINE_HEIGHT_PER_FONT_SIZE * size);
}

} // namespace godot::internal
