// Object pointers in an overridden virtual's parameters need their class's
// definition too.
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/class_db.hpp>

#ifndef REFUSED
#include <godot_cpp/classes/camera3d.hpp>
#endif

class Target : public godot::Area3D {
    GDCLASS(Target, godot::Area3D)

public:
    void _input_event(godot::Camera3D* camera, const godot::Ref<godot::InputEvent>& event,
                      const godot::Vector3& event_position, const godot::Vector3& normal, int32_t shape_idx) override;

protected:
    static void _bind_methods() {}
};
