#pragma once

#include <godot_cpp/classes/collision_object2d.hpp>

namespace godot {

// A 2D region; the headless engine uses it for input picking only (no 2D
// physics runs: overlaps with bodies are not reported).
class Area2D : public CollisionObject2D {
    GODOT_STANDIN_ENGINE_CLASS(Area2D, CollisionObject2D)

public:
    void set_monitoring(bool p_enable) { monitoring = p_enable; }
    bool is_monitoring() const { return monitoring; }
    void set_monitorable(bool p_enable) { monitorable = p_enable; }
    bool is_monitorable() const { return monitorable; }

protected:
    static void _bind_methods();

private:
    bool monitoring = true;
    bool monitorable = true;
};

} // namespace godot
