#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>

namespace godot {
class Label;
}

// The floating damage number shown where an enemy is hit: a screen-space
// control with the child label "DamageLabel". The enemy places it at its
// projected screen position, then calls set_damage and set_travel_angle; the
// number then drifts at 100 pixels a second in that direction and its label
// hides once the number has travelled 100 pixels. It never frees itself: it
// goes with the enemy it belongs to. Main thread only.
class DamageIndicator : public godot::Control {
    GDCLASS(DamageIndicator, godot::Control)

public:
    static constexpr double SPEED_PIXELS_PER_SECOND = 100.0;
    static constexpr float TRAVEL_DISTANCE_PIXELS = 100.0f;
    static constexpr int32_t FONT_SIZE = 80;

    void _ready() override;
    void _process(double delta) override;

    // Shows the number in the colour of its band and records the start
    // position: the caller places the indicator first.
    void set_damage(int32_t damage);
    void set_travel_angle(float angle);

    // White up to 100, orange from 101 to 199, purple from 200 on.
    static godot::Color colour_for_damage(int32_t damage);

protected:
    static void _bind_methods() {}

private:
    godot::Label* label = nullptr;
    godot::Vector2 start_position;
    float travel_angle = 0.0f;
};
