#include "screens_fixture.hpp"

#include "scene_recorder.hpp"

#include "autoload/game_session_data.hpp"
#include "screens/loading_screen.hpp"
#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/loading.hpp>
#include <headless/runtime.hpp>

#include <cstdlib>

namespace ui_test {

namespace {

constexpr double CEILING_SECONDS = 20.0;

const brondavel_test::TempDir& user_dir() {
    // Removed when the test program exits.
    static const brondavel_test::TempDir dir("brondavel-ui-user");
    return dir;
}

void add_autoloads_once() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    headless::set_user_dir(user_dir().path());
    // Audio devices open on SDL's silent driver.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    brondavel_test::add_screen_service_autoloads();
}

} // namespace

brondavel_test::LogCapture& ScreensTest::shared_log() {
    static auto* capture = new brondavel_test::LogCapture();
    return *capture;
}

void ScreensTest::SetUp() {
    brondavel_test::start_engine();
    SceneRecorder::register_once();
    headless::set_resource_dir(brondavel_test::game_dir());
    add_autoloads_once();
    EngineTest::SetUp();
    log.clear();
}

void ScreensTest::TearDown() {
    headless::hold_threaded_loads(false);
    EngineTest::TearDown();
    headless::set_resource_dir(brondavel_test::game_dir());
    // The loading scene's requests that the test's screens left (a switch
    // collects one, a screen's exit another) are collected, and the next
    // unload collects again: the next test starts without a cached loading
    // scene, whatever res:// it points at.
    LoadingScreen::unload({});
    godot::ResourceLoader* loader = godot::ResourceLoader::get_singleton();
    const godot::String loading_scene(LoadingScreen::LOADING_SCENE);
    while (loader->load_threaded_get_status(loading_scene) != godot::ResourceLoader::THREAD_LOAD_INVALID_RESOURCE) {
        loader->load_threaded_get(loading_scene);
    }
}

godot::Node* ScreensTest::show_scene(const std::string& res_path) { return brondavel_test::show_game_scene(res_path); }

std::string ScreensTest::current_scene_path() { return brondavel_test::current_scene_path(); }

bool ScreensTest::run_until_current(const std::string& res_path) {
    return headless::run_until([&] { return current_scene_path() == res_path; }, CEILING_SECONDS);
}

GameSessionData* ScreensTest::session_data() {
    return headless::root()->get_node<GameSessionData>(godot::NodePath("GameSessionData"));
}

} // namespace ui_test

namespace ui_test {

void ScreensTest::click_on(const godot::Control* control) {
    headless::click(control->get_global_rect().get_center());
    headless::step();
}

std::string ScreensTest::engine_errors() {
    std::string text;
    for (const headless::EngineMessage& message : headless::engine_messages()) {
        if (!message.warning) {
            text += message.text + " (" + message.function + ")\n";
        }
    }
    return text;
}

std::string text_of(const godot::Label* label) { return label->get_text().utf8().get_data(); }

std::string text_of(const godot::Button* button) { return button->get_text().utf8().get_data(); }

} // namespace ui_test
