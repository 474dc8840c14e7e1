#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/vector2.hpp>

namespace godot {

// A 2D collision shape, centred on the origin of its CollisionShape2D.
class Shape2D : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Shape2D, Resource)

public:
    // Stand-in: whether a point of the shape's own space lies inside it (its edge included).
    virtual bool contains_point_internal(const Vector2&) const { return false; }

protected:
    static void _bind_methods();
};

} // namespace godot
