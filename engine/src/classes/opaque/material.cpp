#include <godot_cpp/classes/material.hpp>

namespace godot {

void Material::_bind_methods() {}

} // namespace godot
