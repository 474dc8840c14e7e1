// The binding layer's Vector2 compound assignments return nothing.
#include <godot_cpp/variant/vector2.hpp>

godot::Vector2 moved(godot::Vector2 position, const godot::Vector2& step) {
#ifdef REFUSED
    return position += step;
#else
    position += step;
    return position;
#endif
}
