#pragma once

#include <godot_cpp/variant/color.hpp>

// Text colours of the lobby and settings widgets, opaque, on the engine's
// 0-to-1 scale. Constants, not constexpr: the binding layer's Color is no
// literal type.
class GDColours {
public:
    GDColours() = delete;

    static inline const godot::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
    static inline const godot::Color GREEN{0.0f, 1.0f, 0.0f, 1.0f};
    static inline const godot::Color BLUE{0.0f, 0.0f, 1.0f, 1.0f};
    static inline const godot::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
};
