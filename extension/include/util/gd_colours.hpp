#pragma once

#include <godot_cpp/variant/color.hpp>

// Text colours of the lobby and settings widgets, opaque, on the engine's
// 0-to-1 scale.
class GDColours {
public:
    GDColours() = delete;

    static constexpr godot::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr godot::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};
    static constexpr godot::Color BLUE{0.0f, 0.0f, 1.0f, 1.0f};
    static constexpr godot::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
};
