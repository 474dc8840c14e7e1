#pragma once

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/node.hpp>

#include <filesystem>
#include <string>

class Settings;
class VoiceChat;

namespace ui_test {

// The engine with the library, res:// at the game project, user:// at a
// folder of the test run, SDL's dummy audio driver (one capture and one
// playback device, paced and silent), the project's input actions and its
// autoload services under /root, added once per process as the engine keeps
// them for the whole run. Each test starts without a settings file and with empty settings in
// memory; nodes a test adds are freed after it.
class SettingsTest : public brondavel_test::EngineTest {
protected:
    static constexpr const char* CAPTURE_NAME = "System audio capture device";
    static constexpr const char* PLAYBACK_NAME = "System audio output device";
    static constexpr const char* HOME_SCENE = "res://screens/HomeScreen.tscn";
    static constexpr const char* SETTINGS_SCENE = "res://screens/settings_screen.tscn";

    void SetUp() override;
    void TearDown() override;

    // Instances a scene of the game project and adds it under /root as the current scene.
    godot::Node* show_scene(const std::string& res_path);
    static std::string current_scene_path();
    // Runs frames until the current scene is the one at `res_path` (generous ceiling).
    static bool run_until_current(const std::string& res_path);

    // A user's left click in the middle of the control, then a frame.
    static void click(const godot::Control* control);
    static void frame();

    static Settings* settings();
    static VoiceChat* voice_chat();
    static std::filesystem::path settings_file();
    // The text of the settings file; empty when there is none.
    static std::string settings_file_text();
    // Writes the settings file, then has the service read it.
    static void write_settings_file(const std::string& text);

    // One capture for the whole process, made before any thread of the library
    // starts; cleared before each test.
    static brondavel_test::LogCapture& shared_log();
    brondavel_test::LogCapture& log = shared_log();
};

} // namespace ui_test
