#include <godot_cpp/classes/slider.hpp>

namespace godot {

Slider::Slider() {
    set_step(1.0);
    set_focus_mode(FOCUS_ALL);
}

void Slider::_bind_methods() {}

} // namespace godot
