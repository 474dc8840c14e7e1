#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// An animation clip. The headless engine keeps its length and loop mode for the
// players' clocks; tracks are not evaluated (nothing is rendered).
class Animation : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Animation, Resource)

public:
    enum LoopMode {
        LOOP_NONE = 0,
        LOOP_LINEAR = 1,
        LOOP_PINGPONG = 2,
    };

    // Lengths below a millisecond are raised to it, as the engine does.
    void set_length(double p_time_sec);
    double get_length() const { return length; }
    void set_loop_mode(LoopMode p_loop_mode) { loop_mode = p_loop_mode; }
    LoopMode get_loop_mode() const { return loop_mode; }
    void set_step(double p_size_sec) { step = p_size_sec; }
    double get_step() const { return step; }

protected:
    static void _bind_methods();

private:
    double length = 1.0;
    LoopMode loop_mode = LOOP_NONE;
    double step = 1.0 / 30.0;
};

} // namespace godot
