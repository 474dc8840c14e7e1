#pragma once

#include <godot_cpp/classes/range.hpp>

namespace godot {

// A Range shown as a bar; its page is the part of the content in view.
class ScrollBar : public Range {
    GODOT_STANDIN_ENGINE_CLASS(ScrollBar, Range)

public:
    void set_custom_step(float p_step) { custom_step = p_step; }
    float get_custom_step() const { return custom_step; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    // A scroll container moves its content when its bar moves.
    void _value_changed(double p_value) override;

    float custom_step = -1.0f;
};

} // namespace godot
