#include "settings_fixture.hpp"

#include "autoload/settings.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/gui.hpp>
#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ui_test {

namespace {

constexpr double CEILING_SECONDS = 20.0;

const brondavel_test::TempDir& user_dir() {
    // Removed when the test program exits.
    static const brondavel_test::TempDir dir("brondavel-settings-user");
    return dir;
}

void add_autoloads_once() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    headless::set_user_dir(user_dir().path());
    // The project's input actions ("ui_cancel" on Escape among them).
    std::string error;
    if (const auto project = headless::read_project(brondavel_test::game_dir(), error)) {
        headless::apply_input_actions(*project);
    }
    brondavel_test::add_screen_service_autoloads();
}

} // namespace

brondavel_test::LogCapture& SettingsTest::shared_log() {
    static auto* capture = new brondavel_test::LogCapture();
    return *capture;
}

void SettingsTest::SetUp() {
    shared_log();
    brondavel_test::start_engine();
    headless::set_resource_dir(brondavel_test::game_dir());
    headless::use_fixed_clock();
    add_autoloads_once();
    EngineTest::SetUp();
    std::filesystem::remove(settings_file());
    ASSERT_NE(settings(), nullptr);
    ASSERT_NE(voice_chat(), nullptr);
    settings()->clear_settings();
    voice_chat()->set_has_record_audio_permission(false);
    log.clear();
}

void SettingsTest::TearDown() {
    EngineTest::TearDown();
    headless::use_fixed_clock();
    if (voice_chat() != nullptr) {
        voice_chat()->stop_all_devices();
        voice_chat()->clear();
        voice_chat()->reset_activity_levels();
        voice_chat()->set_mic_boost(1.0);
        voice_chat()->set_audio_process_mode(AudioProcessManager::IDLE);
    }
}

godot::Node* SettingsTest::show_scene(const std::string& res_path) { return brondavel_test::show_game_scene(res_path); }

std::string SettingsTest::current_scene_path() { return brondavel_test::current_scene_path(); }

bool SettingsTest::run_until_current(const std::string& res_path) {
    return headless::run_until([&] { return current_scene_path() == res_path; }, CEILING_SECONDS);
}

void SettingsTest::click(const godot::Control* control) {
    headless::click(headless::centre_of(control));
    frame();
}

void SettingsTest::frame() { headless::step(); }

Settings* SettingsTest::settings() { return headless::root()->get_node<Settings>(godot::NodePath("Settings")); }

VoiceChat* SettingsTest::voice_chat() {
    return headless::root()->get_node<VoiceChat>(godot::NodePath("GlobalVoiceChat"));
}

std::filesystem::path SettingsTest::settings_file() { return user_dir().path() / "settings.cfg"; }

std::string SettingsTest::settings_file_text() {
    std::ifstream in(settings_file());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SettingsTest::write_settings_file(const std::string& text) {
    std::ofstream(settings_file()) << text;
    settings()->load_settings();
}

} // namespace ui_test
