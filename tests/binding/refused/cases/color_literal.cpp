// The binding layer's Color has no constexpr constructor: it is no literal type.
#include <godot_cpp/variant/color.hpp>

#ifdef REFUSED
constexpr godot::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
#else
const godot::Color RED{1.0f, 0.0f, 0.0f, 1.0f};
#endif

float red() { return RED.r; }
