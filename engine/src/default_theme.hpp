#pragma once
// The engine's default theme: what a control finds when no theme of its own or of a parent holds an item.
// Not installed.

#include <godot_cpp/classes/theme.hpp>

namespace godot::internal {

// Made at the first look-up, released at shutdown.
Theme* default_theme();
void release_default_theme();

// The font size of last resort, when no theme sets a default font size.
constexpr int32_t FALLBACK_FONT_SIZE = 16;

} // namespace godot::internal
