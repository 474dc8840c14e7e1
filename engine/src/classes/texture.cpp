#include <godot_cpp/classes/texture.hpp>

namespace godot {

void Texture::_bind_methods() {}

} // namespace godot
