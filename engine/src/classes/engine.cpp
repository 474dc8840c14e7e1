#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "engine_singletons.hpp"
#include "headless_internal.hpp"

namespace godot {

Engine* internal::engine_singleton = nullptr;

Engine* Engine::get_singleton() { return internal::engine_singleton; }
bool Engine::is_editor_hint() const { return internal::runtime().editor_hint.load(); }
uint64_t Engine::get_process_frames() const { return internal::runtime().process_frames; }
uint64_t Engine::get_physics_frames() const { return internal::runtime().physics_frames; }
int32_t Engine::get_frames_drawn() { return static_cast<int32_t>(internal::runtime().frames_drawn); }
double Engine::get_frames_per_second() const { return internal::runtime().fps_estimate; }
int32_t Engine::get_physics_ticks_per_second() const { return internal::runtime().physics_ticks_per_second; }
void Engine::set_physics_ticks_per_second(int32_t p_physics_ticks_per_second) {
    ERR_FAIL_COND_MSG(p_physics_ticks_per_second <= 0, "Engine iterations per second must be greater than 0.");
    internal::runtime().physics_ticks_per_second = p_physics_ticks_per_second;
}
int32_t Engine::get_max_physics_steps_per_frame() const { return internal::runtime().max_physics_steps_per_frame; }
void Engine::set_max_physics_steps_per_frame(int32_t p_max_physics_steps) {
    ERR_FAIL_COND_MSG(p_max_physics_steps <= 0, "Maximum number of physics steps per frame must be greater than 0.");
    internal::runtime().max_physics_steps_per_frame = p_max_physics_steps;
}
bool Engine::is_in_physics_frame() const { return internal::runtime().phase == internal::FramePhase::PHYSICS; }
MainLoop* Engine::get_main_loop() const { return internal::runtime().tree; }
Dictionary Engine::get_version_info() const {
    auto& r = internal::runtime();
    Dictionary d;
    d["major"] = r.version_major;
    d["minor"] = r.version_minor;
    d["patch"] = r.version_patch;
    d["status"] = "stable";
    d["build"] = "headless";
    d["string"] = String::num_int64(r.version_major) + "." + String::num_int64(r.version_minor) + "." +
                  String::num_int64(r.version_patch) + ".stable.headless";
    return d;
}

void Engine::_bind_methods() {
    ClassDB::bind_method(D_METHOD("is_editor_hint"), &Engine::is_editor_hint);
    ClassDB::bind_method(D_METHOD("get_process_frames"), &Engine::get_process_frames);
    ClassDB::bind_method(D_METHOD("get_physics_frames"), &Engine::get_physics_frames);
    ClassDB::bind_method(D_METHOD("get_physics_ticks_per_second"), &Engine::get_physics_ticks_per_second);
    ClassDB::bind_method(D_METHOD("set_physics_ticks_per_second", "physics_ticks_per_second"),
                         &Engine::set_physics_ticks_per_second);
    ClassDB::bind_method(D_METHOD("get_max_physics_steps_per_frame"), &Engine::get_max_physics_steps_per_frame);
    ClassDB::bind_method(D_METHOD("set_max_physics_steps_per_frame", "max_physics_steps"),
                         &Engine::set_max_physics_steps_per_frame);
}

} // namespace godot
