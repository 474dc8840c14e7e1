#pragma once

#include <godot_cpp/classes/input_event_mouse.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// The mouse moved; the buttons held are in the button mask.
class InputEventMouseMotion : public InputEventMouse {
    GODOT_STANDIN_ENGINE_CLASS(InputEventMouseMotion, InputEventMouse)

public:
    void set_relative(const Vector2& p_relative) { relative = p_relative; }
    Vector2 get_relative() const { return relative; }
    void set_screen_relative(const Vector2& p_relative) { screen_relative = p_relative; }
    Vector2 get_screen_relative() const { return screen_relative; }
    void set_velocity(const Vector2& p_velocity) { velocity = p_velocity; }
    Vector2 get_velocity() const { return velocity; }
    void set_screen_velocity(const Vector2& p_velocity) { screen_velocity = p_velocity; }
    Vector2 get_screen_velocity() const { return screen_velocity; }
    void set_pressure(float p_pressure) { pressure = p_pressure; }
    float get_pressure() const { return pressure; }

protected:
    static void _bind_methods();

private:
    Vector2 relative;
    Vector2 screen_relative;
    Vector2 velocity;
    Vector2 screen_velocity;
    float pressure = 0.0f;
};

} // namespace godot
