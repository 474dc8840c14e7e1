#pragma once

#include <godot_cpp/classes/resource.hpp>

#include <vector>

namespace godot {

// A collision shape resource. The nodes that use a shape rebuild their
// collision data when one of its properties changes.
class Shape3D : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Shape3D, Resource)

public:
    void set_margin(float p_margin);
    float get_margin() const { return margin; }

    // Stand-in: nodes that rebuild when the shape changes.
    void add_user_internal(ObjectID p_user);
    void remove_user_internal(ObjectID p_user);

protected:
    static void _bind_methods();
    // Tells every user that the shape changed.
    void shape_changed();

private:
    float margin = 0.04f;
    std::vector<ObjectID> users;
};

} // namespace godot
