#pragma once

#include <godot_cpp/classes/slider.hpp>

namespace godot {

class HSlider : public Slider {
    GODOT_STANDIN_ENGINE_CLASS(HSlider, Slider)

protected:
    static void _bind_methods();
};

} // namespace godot
