// Scene switching through the loading screen: what survives, where the loading
// tasks run, and the switches that go wrong.
#include "screens_fixture.hpp"

#include "screens/loading_screen.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include "brondavel_test/game_scenes.hpp"

#include <headless/class_registry.hpp>
#include <headless/loading.hpp>
#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ui_test {
namespace {

constexpr const char* LOBBY = "res://screens/LobbyScreen.tscn";
constexpr const char* SETTINGS = "res://screens/settings_screen.tscn";
constexpr const char* MISSING = "res://screens/NoSuchScreen.tscn";
// Upper bound handed to headless::run_until for the waits below.
constexpr double CEILING = 20.0;

using SceneSwitch = ScreensTest;

// pthread names fit 16 bytes with the terminator. The zeroed buffer gives an empty name if the
// call fails.
std::string thread_name() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Ids rather than pointers, so nodes freed by a switch can be checked with is_alive without
// dereferencing.
std::vector<uint64_t> root_child_ids() {
    std::vector<uint64_t> ids;
    for (int32_t i = 0; i < headless::root()->get_child_count(); ++i) {
        ids.push_back(headless::root()->get_child(i)->get_instance_id());
    }
    return ids;
}

bool is_alive(uint64_t id) { return godot::UtilityFunctions::is_instance_id_valid(static_cast<int64_t>(id)); }

// A current screen that asks the loader for nothing of its own (every real
// screen preloads the scenes it can switch to).
godot::Node* show_plain_screen() {
    // A bare Control, made by class name, becomes the current scene.
    auto* screen = godot::Object::cast_to<godot::Node>(headless::instantiate("Control"));
    headless::root()->add_child(screen);
    headless::tree()->set_current_scene(screen);
    return screen;
}

// Returns null whenever the current scene is not a LoadingScreen, so it both finds the loading
// screen and shows whether it is current.
LoadingScreen* current_loading_screen() {
    return godot::Object::cast_to<LoadingScreen>(headless::tree()->get_current_scene());
}

// The first task blocks on a future until the test sees its description on screen. That proves
// tasks run off the main thread while the screen updates, and that the old screens are freed
// before the tasks end.
TEST_F(SceneSwitch, KeepsAutoloadsRunsTasksOnAWorkerAndMakesTheTargetCurrent) {
    const std::vector<uint64_t> autoloads = root_child_ids();
    ASSERT_GE(autoloads.size(), 6u);
    // A plain node under the root that is not an autoload; the switch must free it along with the
    // settings screen.
    godot::Node* built_in_code = add_to_root(memnew(godot::Node));
    godot::Node* previous = show_scene(SETTINGS);
    ASSERT_NE(previous, nullptr);
    const uint64_t built_id = built_in_code->get_instance_id();
    const uint64_t previous_id = previous->get_instance_id();

    std::mutex mutex;
    std::vector<std::string> ran; // "description@thread"
    std::promise<void> release_first;
    // The shared_future is copied into the task, so the worker waits without touching the promise.
    std::shared_future<void> first_released = release_first.get_future().share();
    const std::thread::id main_thread = std::this_thread::get_id();
    // Starts true; any task that runs on the main thread clears it.
    std::atomic<bool> off_main{true};
    auto record = [&](const std::string& what) {
        if (std::this_thread::get_id() == main_thread) {
            off_main = false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ran.push_back(what + "@" + thread_name());
    };
    std::list<LoadingTask> tasks;
    tasks.emplace_back(std::string("Preparing the arena"), std::function<void()>([&, first_released] {
                           record("first");
                           first_released.wait();
                       }));
    tasks.emplace_back(std::string("Calling the legions"), std::function<void()>([&] { record("second"); }));

    LoadingScreen::preload({LOBBY});
    LoadingScreen::switch_scene(LOBBY, headless::tree(), std::move(tasks));
    // switch_scene takes the tasks by move, and the moved list is expected to be empty.
    EXPECT_TRUE(tasks.empty());
    LoadingScreen* loading = current_loading_screen();
    ASSERT_NE(loading, nullptr);
    const uint64_t loading_id = loading->get_instance_id();

    // The first task holds the worker until the screen shows its description.
    auto* description = loading->get_node<godot::Label>(godot::NodePath("DescriptionLabel"));
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(headless::run_until([&] { return description->get_text() == "Preparing the arena"; }, CEILING));
    // The screens before the switch are gone; the autoloads stay.
    EXPECT_FALSE(is_alive(built_id));
    EXPECT_FALSE(is_alive(previous_id));
    // Releasing lets the first task finish and the second run.
    release_first.set_value();

    ASSERT_TRUE(run_until_current(LOBBY));
    // One more step so the loading screen, no longer current, is freed.
    headless::step();
    EXPECT_FALSE(is_alive(loading_id));
    // Only the target is added beyond the autoloads.
    EXPECT_EQ(root_child_ids().size(), autoloads.size() + 1);
    for (uint64_t id : autoloads) {
        EXPECT_TRUE(is_alive(id));
    }
    EXPECT_TRUE(off_main);
    std::lock_guard<std::mutex> lock(mutex);
    // Both tasks ran in list order on the thread named scene_loading.
    EXPECT_EQ(ran, (std::vector<std::string>{"first@scene_loading", "second@scene_loading"}));
    // Pairs with the preload above.
    LoadingScreen::unload({LOBBY});
}

TEST_F(SceneSwitch, WithoutTasksOrPreloadTheTargetStillBecomesCurrent) {
    show_scene(SETTINGS);
    LoadingScreen::switch_scene(LOBBY, headless::tree());
    ASSERT_TRUE(run_until_current(LOBBY));
    // Back again at once: the loading scene's request was collected already.
    LoadingScreen::switch_scene(SETTINGS, headless::tree());
    ASSERT_TRUE(run_until_current(SETTINGS));
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
}

// A switch made while the loading screen is current is logged once and dropped. The pending switch
// still reaches the lobby.
TEST_F(SceneSwitch, ASecondSwitchWhileOneIsPendingIsIgnored) {
    show_scene(SETTINGS);
    LoadingScreen::switch_scene(LOBBY, headless::tree());
    LoadingScreen* loading = current_loading_screen();
    ASSERT_NE(loading, nullptr);
    LoadingScreen::switch_scene(HOME, headless::tree());
    EXPECT_EQ(current_loading_screen(), loading);
    EXPECT_EQ(log.count_containing("Switch to res://screens/HomeScreen.tscn ignored"), 1u);
    ASSERT_TRUE(run_until_current(LOBBY));
    // Once shown, the next switch goes ahead.
    LoadingScreen::switch_scene(SETTINGS, headless::tree());
    EXPECT_TRUE(run_until_current(SETTINGS));
}

// Task work that fails in a given way and the log line it must produce.
struct FailingTaskCase {
    std::string name;
    std::function<void()> work;
    std::string logged;
};

// A throwing task or an empty std::function is logged with the task's description. The next task
// still runs and the target still loads.
TEST_F(SceneSwitch, ATaskThatFailsIsLoggedAndTheSwitchGoesOn) {
    const std::vector<FailingTaskCase> cases = {
        {"standard exception", [] { throw std::runtime_error("the forge is cold"); },
         "Loading task 'Forging' failed: the forge is cold"},
        {"other exception", [] { throw 42; }, "Loading task 'Forging' failed with an unknown exception"},
        {"no work", std::function<void()>(), "Loading task 'Forging' has no work to run; skipped"},
    };
    for (const FailingTaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so each count covers only that case.
        log.clear();
        show_scene(SETTINGS);
        std::atomic<bool> after_ran{false};
        std::list<LoadingTask> tasks;
        tasks.emplace_back(std::string("Forging"), c.work);
        tasks.emplace_back(std::string("After"), std::function<void()>([&] { after_ran = true; }));
        LoadingScreen::switch_scene(LOBBY, headless::tree(), std::move(tasks));
        ASSERT_TRUE(run_until_current(LOBBY));
        EXPECT_TRUE(after_ran);
        EXPECT_EQ(log.count_containing(c.logged), 1u);
        headless::step();
    }
}

// An unloadable target is logged once and leads home, where the screen stays for ten more frames.
TEST_F(SceneSwitch, ATargetThatFailsToLoadIsLoggedOnceAndLeadsHome) {
    show_scene(SETTINGS);
    LoadingScreen::switch_scene(MISSING, headless::tree());
    ASSERT_TRUE(run_until_current(HOME));
    headless::run_frames(10);
    EXPECT_EQ(current_scene_path(), HOME);
    EXPECT_EQ(log.count_containing("Failed to load resource: res://screens/NoSuchScreen.tscn. Status: "
                                   "THREAD_LOAD_FAILED"),
              1u);
}

// A temporary project supplies a LoadingScreen.tscn whose root is a plain Control. The switch
// fails, the current scene is kept and the failure logged, and a later switch still works, so no
// pending state remains.
TEST_F(SceneSwitch, ALoadingSceneThatIsNoLoadingScreenKeepsTheCurrentScreen) {
    brondavel_test::TempDir project("brondavel-ui-project");
    project.write("screens/LoadingScreen.tscn", "[gd_scene format=3]\n\n[node name=\"Loading\" type=\"Control\"]\n");
    project.write("screens/Target.tscn", "[gd_scene format=3]\n\n[node name=\"Target\" type=\"Control\"]\n");
    godot::Node* current = show_plain_screen();
    ASSERT_NE(current, nullptr);
    const uint64_t current_id = current->get_instance_id();
    // Set after the plain screen is made, so only the switch reads the temporary project.
    headless::set_resource_dir(project.path());
    LoadingScreen::switch_scene("res://screens/Target.tscn", headless::tree());
    headless::run_frames(5);
    EXPECT_TRUE(is_alive(current_id));
    EXPECT_EQ(headless::tree()->get_current_scene(), current);
    EXPECT_TRUE(log.contains("Switch to res://screens/Target.tscn failed: res://screens/LoadingScreen.tscn did not "
                             "instance a loading screen"));
    // No switch is left pending.
    headless::set_resource_dir(brondavel_test::game_dir());
    LoadingScreen::switch_scene(LOBBY, headless::tree());
    EXPECT_TRUE(run_until_current(LOBBY));
}

// THREAD_LOAD_INVALID_RESOURCE here means no request for the loading scene is outstanding.
godot::ResourceLoader::ThreadLoadStatus loading_scene_status() {
    return godot::ResourceLoader::get_singleton()->load_threaded_get_status(
        godot::String(LoadingScreen::LOADING_SCENE));
}

// Preloads are counted: two preloads need two unloads. A switch consumes the request, and the next
// unload skips once. Trace: preload, switch gives NONE, preload, unload (skipped) leaves it
// outstanding, unload gives NONE.
TEST_F(SceneSwitch, UnloadCollectsTheLoadingSceneUnlessASwitchDid) {
    constexpr auto NONE = godot::ResourceLoader::THREAD_LOAD_INVALID_RESOURCE;
    // Two screens' requests: each unload collects one.
    LoadingScreen::preload({});
    LoadingScreen::preload({});
    LoadingScreen::unload({});
    EXPECT_NE(loading_scene_status(), NONE);
    LoadingScreen::unload({});
    EXPECT_EQ(loading_scene_status(), NONE);

    // A switch collects the request; the old screen's unload then skips it once.
    show_plain_screen();
    LoadingScreen::preload({});
    LoadingScreen::switch_scene(LOBBY, headless::tree());
    EXPECT_EQ(loading_scene_status(), NONE);
    LoadingScreen::preload({});
    LoadingScreen::unload({});
    EXPECT_NE(loading_scene_status(), NONE);
    LoadingScreen::unload({});
    EXPECT_EQ(loading_scene_status(), NONE);
    EXPECT_TRUE(run_until_current(LOBBY));
}

TEST_F(SceneSwitch, TheGearTurnsAndTheDotsCycleWhileTheTargetLoads) {
    show_scene(SETTINGS);
    // Holding threaded loads keeps the target unfinished, so the loading screen stays while the
    // texts are sampled.
    headless::hold_threaded_loads(true);
    LoadingScreen::switch_scene(LOBBY, headless::tree());
    LoadingScreen* loading = current_loading_screen();
    ASSERT_NE(loading, nullptr);
    auto* label = loading->get_node<godot::Label>(godot::NodePath("LoadingLabel"));
    ASSERT_NE(label, nullptr);
    std::vector<std::string> texts;
    ASSERT_TRUE(headless::run_until(
        [&] {
            const std::string text = label->get_text().utf8().get_data();
            // Only changes are kept, so texts holds consecutive distinct labels; six are awaited.
            if (texts.empty() || texts.back() != text) {
                texts.push_back(text);
            }
            return texts.size() >= 6;
        },
        CEILING));
    EXPECT_EQ(current_loading_screen(), loading);
    // The gear turns a degree per physics frame.
    auto* gear = loading->get_node<godot::Control>(godot::NodePath("GearIcon"));
    ASSERT_NE(gear, nullptr);
    const float turned = gear->get_rotation_degrees();
    EXPECT_GT(turned, 0.0f);
    headless::step();
    EXPECT_NEAR(gear->get_rotation_degrees(), turned + 1.0f, 0.01f);
    // Four texts in a row cycle "Loading" with 0 to 3 dots.
    for (size_t i = 2; i < texts.size(); ++i) {
        // "Loading" is 7 characters, so size minus 7 is the dot count. Each step adds one dot
        // modulo 4: "Loading..." (3) is followed by "Loading" (0).
        EXPECT_EQ(texts[i].size() - 7, (texts[i - 1].size() - 7 + 1) % 4) << texts[i - 1] << " -> " << texts[i];
    }
    // A picture of the screen as it loads.
    brondavel_test::TempDir pictures("brondavel-ui-shot");
    std::string error;
    EXPECT_TRUE(headless::write_ui_screenshot(pictures / "loading.png", error)) << error;
    // The screenshot must be over 1000 bytes.
    EXPECT_GT(std::filesystem::file_size(pictures / "loading.png"), 1000u);
    // If BRONDAVEL_KEEP_SCREENSHOT is set, the picture is copied to that path, replacing any file
    // there.
    if (const char* keep = std::getenv("BRONDAVEL_KEEP_SCREENSHOT")) {
        std::filesystem::copy_file(pictures / "loading.png", keep, std::filesystem::copy_options::overwrite_existing);
    }
    // Releasing the hold lets the target finish loading.
    headless::hold_threaded_loads(false);
    EXPECT_TRUE(run_until_current(LOBBY));
}

} // namespace
} // namespace ui_test
