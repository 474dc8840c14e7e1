#include "screens/loading_screen.hpp"

#include "util/gd_bind.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/progress_bar.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/texture_rect.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <spdlog/spdlog.h>

#include <cstring>
#include <exception>
#include <utility>

bool LoadingScreen::m_switchedScenes = false;
const char* LoadingScreen::m_pendingSwitch = nullptr;

namespace {

constexpr const char* AUTOLOAD_PREFIX = "res://autoload/";

const char* status_name(godot::ResourceLoader::ThreadLoadStatus status) {
    switch (status) {
    case godot::ResourceLoader::THREAD_LOAD_INVALID_RESOURCE:
        return "THREAD_LOAD_INVALID_RESOURCE";
    case godot::ResourceLoader::THREAD_LOAD_IN_PROGRESS:
        return "THREAD_LOAD_IN_PROGRESS";
    case godot::ResourceLoader::THREAD_LOAD_FAILED:
        return "THREAD_LOAD_FAILED";
    case godot::ResourceLoader::THREAD_LOAD_LOADED:
        return "THREAD_LOAD_LOADED";
    }
    return "";
}

// The loading scene: the result of its pending threaded request, or, when no
// request is pending (two switches before the next preload), a plain load.
godot::Ref<godot::PackedScene> take_loading_scene() {
    godot::ResourceLoader* loader = godot::ResourceLoader::get_singleton();
    const godot::String path(LoadingScreen::LOADING_SCENE);
    if (loader->load_threaded_get_status(path) != godot::ResourceLoader::THREAD_LOAD_INVALID_RESOURCE) {
        godot::Ref<godot::PackedScene> scene = loader->load_threaded_get(path);
        if (scene.is_valid()) {
            return scene;
        }
    }
    return loader->load(path);
}

void request_threaded(const char* path, godot::ResourceLoader::CacheMode cache_mode) {
    godot::ResourceLoader::get_singleton()->load_threaded_request(godot::String(path), godot::String(), false,
                                                                  cache_mode);
}

} // namespace

LoadingScreen::LoadingScreen() = default;

LoadingScreen::~LoadingScreen() {
    // _exit_tree joins the worker; a screen that never entered the tree has none.
    if (loading_thread && loading_thread->joinable()) {
        loading_thread->join();
    }
}

void LoadingScreen::_bind_methods() {
    GDBind::method<&LoadingScreen::on_timer_tick>();
    GDBind::method<&LoadingScreen::switch_to_next_scene>();
    GDBind::method<&LoadingScreen::update_description_label>();
}

void LoadingScreen::preload(std::initializer_list<const char*> paths) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    request_threaded(LOADING_SCENE, godot::ResourceLoader::CACHE_MODE_REUSE);
    for (const char* path : paths) {
        request_threaded(path, godot::ResourceLoader::CACHE_MODE_REUSE);
    }
}

void LoadingScreen::unload(std::initializer_list<const char*> paths) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    godot::ResourceLoader* loader = godot::ResourceLoader::get_singleton();
    if (!m_switchedScenes) {
        loader->load_threaded_get(godot::String(LOADING_SCENE));
    }
    for (const char* path : paths) {
        loader->load_threaded_get(godot::String(path));
    }
    m_switchedScenes = false;
}

bool LoadingScreen::switch_scene(const char* path, godot::SceneTree* tree, std::list<LoadingTask> tasks) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (m_pendingSwitch != nullptr) {
        SPDLOG_WARN("Switch to {} ignored: the switch to {} is still loading", path, m_pendingSwitch);
        return false;
    }
    m_switchedScenes = true;
    godot::Ref<godot::PackedScene> scene = take_loading_scene();
    godot::Node* instance = scene.is_valid() ? scene->instantiate() : nullptr;
    auto* loading_screen = godot::Object::cast_to<LoadingScreen>(instance);
    if (loading_screen == nullptr) {
        // Without a loading screen the current screen stays, so the game is never
        // left without one.
        SPDLOG_ERROR("Switch to {} failed: {} did not instance a loading screen", path, LOADING_SCENE);
        if (instance != nullptr) {
            instance->queue_free();
        }
        return false;
    }
    clear_previous_screen(tree);
    loading_screen->set_load_resource(path, tasks);
    m_pendingSwitch = path;
    tree->get_root()->add_child(loading_screen);
    tree->set_current_scene(loading_screen);
    return true;
}

bool LoadingScreen::switch_scene(const char* path, godot::SceneTree* tree) {
    std::list<LoadingTask> tasks;
    return switch_scene(path, tree, std::move(tasks));
}

void LoadingScreen::clear_previous_screen(godot::SceneTree* tree) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    static std::list<godot::Node*> nodes;
    godot::Window* root = tree->get_root();
    const godot::String autoload_prefix(AUTOLOAD_PREFIX);
    const int32_t count = root->get_child_count();
    for (int32_t i = 0; i < count; ++i) {
        godot::Node* child = root->get_child(i);
        if (!child->get_scene_file_path().begins_with(autoload_prefix)) {
            nodes.push_back(child);
        }
    }
    for (godot::Node* node : nodes) {
        node->queue_free();
    }
    nodes.clear();
}

void LoadingScreen::set_load_resource(const char* path, std::list<LoadingTask>& tasks) {
    scene_to_load = path;
    loading_tasks.clear();
    loading_tasks.splice(loading_tasks.end(), tasks);
}

void LoadingScreen::_ready() {
    gear_icon = get_node<godot::TextureRect>(godot::NodePath("GearIcon"));
    progress_bar = get_node<godot::ProgressBar>(godot::NodePath("ProgressBar"));
    loading_label = get_node<godot::Label>(godot::NodePath("LoadingLabel"));
    description_label = get_node<godot::Label>(godot::NodePath("DescriptionLabel"));
    timer = get_node<godot::Timer>(godot::NodePath("Timer"));
    if (timer != nullptr) {
        GDUtil::connect(timer, "timeout", GDBind::callable<&LoadingScreen::on_timer_tick>(this), 0);
    }
    if (scene_to_load != nullptr) {
        request_threaded(scene_to_load, godot::ResourceLoader::CACHE_MODE_IGNORE);
    }
}

void LoadingScreen::_physics_process(double) {
    if (gear_icon != nullptr) {
        gear_icon->set_rotation_degrees(static_cast<float>(physics_frames));
    }
    ++physics_frames;
    if (scene_to_load != nullptr) {
        process_background_loading();
    }
}

void LoadingScreen::process_background_loading() {
    godot::ResourceLoader* loader = godot::ResourceLoader::get_singleton();
    const godot::String path(scene_to_load);
    godot::Array progress;
    const godot::ResourceLoader::ThreadLoadStatus status = loader->load_threaded_get_status(path, progress);
    switch (status) {
    case godot::ResourceLoader::THREAD_LOAD_IN_PROGRESS:
        if (progress_bar != nullptr && progress.size() > 0) {
            progress_bar->set_value(static_cast<double>(progress[0]));
        }
        return;
    case godot::ResourceLoader::THREAD_LOAD_INVALID_RESOURCE:
    case godot::ResourceLoader::THREAD_LOAD_FAILED:
        SPDLOG_ERROR("Failed to load resource: {}. Status: {}", scene_to_load, status_name(status));
        return_home(scene_to_load);
        return;
    case godot::ResourceLoader::THREAD_LOAD_LOADED:
        break;
    default:
        return;
    }

    if (progress_bar != nullptr) {
        progress_bar->set_value(1.0);
    }
    godot::Ref<godot::PackedScene> scene = loader->load_threaded_get(path);
    next_scene = scene.is_valid() ? scene->instantiate() : nullptr;
    if (next_scene == nullptr) {
        SPDLOG_ERROR("Loaded resource {} is not a scene that instances", scene_to_load);
        return_home(scene_to_load);
        return;
    }
    loading_thread = std::make_unique<std::thread>(&LoadingScreen::load_resource_background, this);
    scene_to_load = nullptr;
}

void LoadingScreen::return_home(const char* failed_path) {
    scene_to_load = nullptr;
    m_pendingSwitch = nullptr;
    if (std::strcmp(failed_path, HOME_SCENE) == 0) {
        // Nowhere left to go: the loading screen stays.
        return;
    }
    switch_scene(HOME_SCENE, get_tree());
}

void LoadingScreen::load_resource_background() {
    ThreadUtil::set_current_thread_name("scene_loading");
    for (LoadingTask& task : loading_tasks) {
        const std::string description = std::move(task.get_description());
        {
            std::lock_guard<std::mutex> lock(description_mutex);
            task_description = description;
        }
        call_deferred(GDBind::name<&LoadingScreen::update_description_label>());
        const std::function<void()>& work = task.get_loading_task();
        if (!work) {
            SPDLOG_ERROR("Loading task '{}' has no work to run; skipped", description);
            continue;
        }
        // A failing task must not end the process nor stop the switch.
        try {
            work();
        } catch (const std::exception& error) {
            SPDLOG_ERROR("Loading task '{}' failed: {}", description, error.what());
        } catch (...) {
            SPDLOG_ERROR("Loading task '{}' failed with an unknown exception", description);
        }
    }
    call_deferred(GDBind::name<&LoadingScreen::switch_to_next_scene>());
}

void LoadingScreen::update_description_label() {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(description_mutex);
        text = task_description;
    }
    if (description_label != nullptr) {
        description_label->set_text(GDStringUtil::to_string(text));
    }
}

void LoadingScreen::switch_to_next_scene() {
    if (next_scene == nullptr) {
        return;
    }
    godot::SceneTree* tree = get_tree();
    clear_previous_screen(tree);
    godot::Node* scene = next_scene;
    next_scene = nullptr;
    m_pendingSwitch = nullptr;
    tree->get_root()->add_child(scene);
    tree->set_current_scene(scene);
}

void LoadingScreen::on_timer_tick() {
    static int32_t loadingPeriods = 3;
    ++loadingPeriods;
    if (loading_label != nullptr) {
        loading_label->set_text(godot::String("Loading") + godot::String(".").repeat(loadingPeriods & 3));
    }
}

void LoadingScreen::_exit_tree() {
    if (loading_thread) {
        loading_thread->join();
        loading_thread.reset();
    }
    // A loading screen that leaves before it showed its target ends its switch.
    if (scene_to_load != nullptr || next_scene != nullptr) {
        m_pendingSwitch = nullptr;
    }
    if (next_scene != nullptr) {
        memdelete(next_scene);
        next_scene = nullptr;
    }
}
