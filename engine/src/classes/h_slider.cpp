#include <godot_cpp/classes/h_slider.hpp>

namespace godot {
void HSlider::_bind_methods() {}

} // namespace godot
