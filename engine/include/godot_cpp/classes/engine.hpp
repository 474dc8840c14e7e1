#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class MainLoop;

class Engine : public Object {
    GODOT_STANDIN_ENGINE_CLASS(Engine, Object)

public:
    static Engine* get_singleton();

    bool is_editor_hint() const;
    uint64_t get_process_frames() const;
    uint64_t get_physics_frames() const;
    int32_t get_frames_drawn();
    double get_frames_per_second() const;
    int32_t get_physics_ticks_per_second() const;
    void set_physics_ticks_per_second(int32_t p_physics_ticks_per_second);
    int32_t get_max_physics_steps_per_frame() const;
    void set_max_physics_steps_per_frame(int32_t p_max_physics_steps);
    bool is_in_physics_frame() const;
    MainLoop* get_main_loop() const;
    Dictionary get_version_info() const;
    double get_time_scale() { return 1.0; }

protected:
    static void _bind_methods();
};

} // namespace godot
