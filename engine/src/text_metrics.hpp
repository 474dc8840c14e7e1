#pragma once
// The headless engine's stand-in font. Not installed.
//
// Every character is 0.6 x the font size wide and every line 1.4 x the font size high; lines split on "\n" and the
// widest line gives the width; both round up to whole pixels. Text with no character still takes one line's height.
// Labels and buttons measure their minimum size with it, so containers place them the same way on every machine.

#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <algorithm>
#include <cstdint>

namespace godot::internal {

// In tenths of the font size, so that whole results stay whole.
constexpr int64_t CHARACTER_WIDTH_TENTHS = 6;
constexpr int64_t LINE_HEIGHT_TENTHS = 14;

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
    const auto tenths_up = [](int64_t p_tenths) { return static_cast<float>((p_tenths + 9) / 10); };
    return Vector2(tenths_up(widest * CHARACTER_WIDTH_TENTHS * p_font_size),
                   tenths_up(lines * LINE_HEIGHT_TENTHS * p_font_size));
}

} // namespace godot::internal
