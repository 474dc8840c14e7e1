#pragma once

#include <godot_cpp/classes/range.hpp>

namespace godot {

// Base of the sliders: a whole-number step and keyboard focus unless told otherwise.
class Slider : public Range {
    GODOT_STANDIN_ENGINE_CLASS(Slider, Range)

public:
    Slider();

protected:
    static void _bind_methods();
};

} // namespace godot
