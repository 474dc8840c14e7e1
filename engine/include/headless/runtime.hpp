#pragma once
// Stand-in only: the headless engine's controls for the host program and tests.
// Extension code never includes this.

#include <godot_cpp/classes/global_constants.hpp>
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
// Setting the folder it already has writes nothing: the resource loader's
// worker threads read it without a lock, as the engine never moves res://.
void set_resource_dir(const std::filesystem::path& p_dir);
std::filesystem::path resource_dir();
void set_screen_size(const godot::Vector2& p_size);
void set_cmdline_args(const std::vector<std::string>& p_args);
// The engine version reported to extensions (default 4.4.0).
void set_reported_version(uint32_t p_major, uint32_t p_minor, uint32_t p_patch);

// ---- input -----------------------------------------------------------------
// Queued for the input phase of the next frame; any thread may inject.
void inject_event(const godot::Ref<godot::InputEvent>& p_event);
void press_action(const std::string& p_action, float p_strength = 1.0f);
void release_action(const std::string& p_action);
// A key by its keycode (KEY_NONE for a physical key alone), with the character it types.
void press_key(godot::Key p_keycode, char32_t p_unicode = 0, godot::Key p_physical_keycode = godot::KEY_NONE);
void release_key(godot::Key p_keycode, godot::Key p_physical_keycode = godot::KEY_NONE);
// A press and release of a key per character of p_utf8, each with its character.
void type_text(const std::string& p_utf8);
// Mouse buttons and motion at a place of the root viewport; the button mask
// of each event holds the buttons injected as held, unless a motion names its
// own (MouseButtonMask bits).
void press_mouse_button(const godot::Vector2& p_position, godot::MouseButton p_button = godot::MOUSE_BUTTON_LEFT);
void release_mouse_button(const godot::Vector2& p_position, godot::MouseButton p_button = godot::MOUSE_BUTTON_LEFT);
void move_mouse(const godot::Vector2& p_position, const godot::Vector2& p_relative = godot::Vector2(),
                int64_t p_button_mask = -1);
// A finger touching or leaving the screen, and moving on it.
void touch_screen(int32_t p_index, const godot::Vector2& p_position, bool p_pressed);
void drag_on_screen(int32_t p_index, const godot::Vector2& p_position, const godot::Vector2& p_relative,
                    const godot::Vector2& p_velocity = godot::Vector2());
// A left-button press and release at p_position; a touch of finger 0 and its release.
void click(const godot::Vector2& p_position);
void tap(const godot::Vector2& p_position);
// The project's input_devices/pointing settings (defaults false and true).
void set_pointer_emulation(bool p_touch_from_mouse, bool p_mouse_from_touch);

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
