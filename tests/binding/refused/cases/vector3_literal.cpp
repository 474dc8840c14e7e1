// The binding layer's vectors have no constexpr constructor: no literal types.
#include <godot_cpp/variant/vector3.hpp>

#ifdef REFUSED
constexpr godot::Vector3 UP(0, 1, 0);
#else
const godot::Vector3 UP(0, 1, 0);
#endif

float up() { return UP.y; }
