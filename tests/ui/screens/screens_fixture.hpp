#pragma once

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/node.hpp>

#include <string>

class GameSessionData;

namespace godot {
class Button;
class Label;
} // namespace godot

namespace ui_test {

// The game project's home screen.
inline constexpr const char* HOME = "res://screens/HomeScreen.tscn";

// A label's or a button's text as UTF-8.
std::string text_of(const godot::Label* label);
std::string text_of(const godot::Button* button);

// The engine with the library, res:// at the game project and the project's
// autoload services under /root (added once per process, as the engine keeps
// them for the whole run). Nodes a test adds are freed after it.
class ScreensTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Instances a scene of the game project and adds it under /root as the current scene.
    godot::Node* show_scene(const std::string& res_path);
    // The res:// path of the current scene; empty when there is none.
    static std::string current_scene_path();
    // Runs frames until the current scene is the one at `res_path` (generous ceiling).
    static bool run_until_current(const std::string& res_path);
    static GameSessionData* session_data();
    // A user's click in the middle of the control, and the frame that takes it in.
    static void click_on(const godot::Control* control);
    // The engine's error lines so far, one a line.
    static std::string engine_errors();

    // One capture for the whole process, made before any thread of the library
    // starts: a capture that comes and goes would change the logger's sinks while
    // the services' threads log. Cleared before each test.
    static brondavel_test::LogCapture& shared_log();
    brondavel_test::LogCapture& log = shared_log();
};

} // namespace ui_test
