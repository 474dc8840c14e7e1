#pragma once
// Stand-in only: the headless engine's controls for the host program and tests.
// Extension code never includes this.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace godot {
class SceneTree;
class Window;
} // namespace godot

namespace headless {

// Starts the engine once per process: registers the engine classes, creates the
// singletons and the scene tree with its root window "root".
void initialize();
// Frees the scene tree and the singletons.
void shutdown();
bool is_initialized();

godot::SceneTree* tree();
godot::Window* root();

// ---- clock and main loop -------------------------------------------------
// Frames advance by 1/fps simulated seconds and run as fast as they can.
void use_fixed_clock(double p_fps = 60.0);
// Frames advance by the wall time since the previous frame, paced at p_fps.
void use_real_clock(double p_fps = 60.0);
bool is_fixed_clock();

// One frame: input, the physics steps at the physics rate (60 Hz unless the
// project says otherwise), process, timers, deferred calls, then the frees
// queued by queue_free.
void step();
void step(double p_delta);
void run_frames(int p_count);
// Runs frames until p_condition holds (checked after each frame) or until
// p_timeout_seconds of wall time have passed; true when the condition held.
bool run_until(const std::function<bool()>& p_condition, double p_timeout_seconds);
// Runs the deferred-call flush alone (for tests without a frame).
void flush_deferred_calls();
bool is_quit_requested();
int exit_code();

// ---- environment -----------------------------------------------------------
void set_editor_hint(bool p_editor);
void set_feature_tags(const std::vector<std::string>& p_tags);
void set_user_dir(const std::filesystem::path& p_dir);
std::filesystem::path user_dir();
void set_resource_dir(const std::filesystem::path& p_dir);
std::filesystem::path resource_dir();
void set_screen_size(const godot::Vector2& p_size);
void set_cmdline_args(const std::vector<std::string>& p_args);
// The engine version reported to extensions (default 4.4.0).
void set_reported_version(uint32_t p_major, uint32_t p_minor, uint32_t p_patch);

// ---- input -----------------------------------------------------------------
// Queued for the input phase of the next frame.
void inject_event(const godot::Ref<godot::InputEvent>& p_event);
void press_action(const std::string& p_action, float p_strength = 1.0f);
void release_action(const std::string& p_action);

// ---- what the engine reports -------------------------------------------------
struct EngineMessage {
    std::string text;
    std::string function;
    std::string file;
    int line = 0;
    bool warning = false;
};
std::vector<EngineMessage> engine_messages();
size_t engine_error_count();
void clear_engine_messages();
// Echo engine errors and warnings to standard error (default on).
void set_print_engine_messages(bool p_print);

} // namespace headless
