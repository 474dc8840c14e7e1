#include <godot_cpp/classes/font.hpp>

namespace godot {

void Font::_bind_methods() {}

} // namespace godot
