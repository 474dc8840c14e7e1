#pragma once

#include "loading/loading_task.hpp"

#include <godot_cpp/classes/control.hpp>

#include <cstdint>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace godot {
class Label;
class ProgressBar;
class SceneTree;
class TextureRect;
class Timer;
} // namespace godot

// Every change of screen goes through here: switch_scene frees the current
// screens, shows the loading scene and hands it the target. The loading screen
// loads the target on the engine's threaded loader, runs the loading tasks on a
// worker thread, then makes the target the current scene.
//
// Threads: everything runs on the main thread except load_resource_background,
// the body of the one worker thread per loading screen. The worker reads
// loading_tasks (which the main thread leaves alone once the worker runs), writes
// task_description under description_mutex, and reaches the main thread only by
// deferred calls. _exit_tree joins the worker.
class LoadingScreen : public godot::Control {
    GDCLASS(LoadingScreen, godot::Control)

public:
    static constexpr const char* LOADING_SCENE = "res://screens/LoadingScreen.tscn";
    static constexpr const char* HOME_SCENE = "res://screens/HomeScreen.tscn";

    LoadingScreen();
    ~LoadingScreen() override;

    void _enter_tree() override {}
    void _exit_tree() override;
    void _ready() override;
    void _physics_process(double delta) override;

    // Requests threaded loads of the loading scene and then of each path.
    static void preload(std::initializer_list<const char*> paths);
    // Collects and drops the results of those requests (the loading scene's only
    // when no switch has collected it since).
    static void unload(std::initializer_list<const char*> paths);
    // Switches to the scene at `path` (a string with static lifetime) through the
    // loading screen; the tasks run on its worker before the target is shown. A
    // switch asked for while another is pending is ignored. True when the
    // switch went ahead: a caller changes the session for the target only then,
    // so that a second switch of the same frame changes nothing.
    static bool switch_scene(const char* path, godot::SceneTree* tree, std::list<LoadingTask> tasks);
    static bool switch_scene(const char* path, godot::SceneTree* tree);
    // Frees every child of the root window that is not an autoload.
    static void clear_previous_screen(godot::SceneTree* tree);

    // Sets the target and takes over every task of `tasks` (left empty).
    void set_load_resource(const char* path, std::list<LoadingTask>& tasks);

    void on_timer_tick();
    void switch_to_next_scene();
    void update_description_label();

    // One poll of the threaded loader for the target.
    void process_background_loading();
    // Body of the worker thread.
    void load_resource_background();

protected:
    static void _bind_methods();

private:
    godot::TextureRect* gear_icon = nullptr;
    godot::Label* loading_label = nullptr;
    godot::Label* description_label = nullptr;
    godot::ProgressBar* progress_bar = nullptr;
    godot::Timer* timer = nullptr;
    godot::Node* next_scene = nullptr;
    std::string task_description = "Loading";
    uint32_t physics_frames = 0;
    const char* scene_to_load = nullptr;
    std::list<LoadingTask> loading_tasks;
    std::unique_ptr<std::thread> loading_thread;
    // Guards task_description, written by the worker and read on the main thread.
    std::mutex description_mutex;

    // The target failed to load or to instance: back to the home screen.
    void return_home(const char* failed_path);

    // Main thread only.
    static bool m_switchedScenes;
    // The target of the switch whose loading screen has not yet shown it; null
    // when no switch is pending.
    static const char* m_pendingSwitch;
};
