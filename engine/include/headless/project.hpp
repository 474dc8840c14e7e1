#pragma once
// Stand-in only: reads an engine project (project.godot, .gdextension files)
// and starts it as the engine does.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace headless {

struct ProjectAutoload {
    std::string name;    // the node's name under "/root"
    std::string path;    // res:// path of its scene
    bool global = false; // written with "*": also a global name for scripts
};

struct ProjectInputAction {
    std::string name;
    float deadzone = 0.2f;
    std::vector<godot::Ref<godot::InputEvent>> events;
};

struct ProjectSettingsFile {
    std::filesystem::path folder;                  // the project folder, absolute
    std::string name;                              // application/config/name
    std::string main_scene;                        // application/run/main_scene; empty when none
    std::vector<ProjectAutoload> autoloads;        // in file order
    std::vector<ProjectInputAction> input_actions; // in file order
    // [physics]; what a project leaves out keeps the engine's default.
    std::optional<int32_t> physics_ticks_per_second;      // common/physics_ticks_per_second (60)
    std::optional<int32_t> max_physics_steps_per_frame;   // common/max_physics_steps_per_frame (8)
    std::optional<double> default_gravity;                // 3d/default_gravity (9.8)
    std::optional<godot::Vector3> default_gravity_vector; // 3d/default_gravity_vector (0, -1, 0)
    // [display]: the window's size. The engine's root window without a display
    // (headless) is 64x64 unless the project gives a size; a project that gives
    // one side only keeps the other's setting default (1152 wide, 648 high).
    std::optional<int32_t> viewport_width;  // window/size/viewport_width
    std::optional<int32_t> viewport_height; // window/size/viewport_height
    // [input_devices]
    std::optional<bool> emulate_touch_from_mouse; // pointing/emulate_touch_from_mouse (false)
    std::optional<bool> emulate_mouse_from_touch; // pointing/emulate_mouse_from_touch (true)
};

// Reads <p_folder>/project.godot; nothing, with the reason in r_error, when the
// folder holds no project or the file is malformed.
std::optional<ProjectSettingsFile> read_project(const std::filesystem::path& p_folder, std::string& r_error);

struct ExtensionFile {
    std::string path; // the file's res:// path
    std::string entry_symbol;
    std::string compatibility_minimum;                          // "4.4"
    std::string compatibility_maximum;                          // empty when absent
    std::vector<std::pair<std::string, std::string>> libraries; // feature tags -> res:// path, in file order
};

// The .gdextension files of a project folder (hidden folders skipped), sorted.
std::vector<std::filesystem::path> find_extension_files(const std::filesystem::path& p_folder);
// Reads a .gdextension file of the project whose folder res:// names.
std::optional<ExtensionFile> read_extension_file(const std::filesystem::path& p_file, std::string& r_error);
// Whether the engine's version lies in the file's compatibility range.
bool is_extension_compatible(const ExtensionFile& p_extension, std::string& r_error);
// The library for this machine: among the entries whose feature tags all hold,
// the one with the most tags (the first of equals).
std::optional<std::string> pick_extension_library(const ExtensionFile& p_extension,
                                                  const std::function<bool(const std::string&)>& p_has_feature);

// The project's input actions join the InputMap, replacing actions of the same name.
void apply_input_actions(const ProjectSettingsFile& p_project);
// The root window takes the project's size (HEADLESS_WINDOW_SIZE when it gives none).
void apply_window_size(const ProjectSettingsFile& p_project);
inline constexpr int32_t HEADLESS_WINDOW_SIZE = 64;
// What the engine says when a project names no main scene, and refuses to run it.
inline constexpr const char* NO_MAIN_SCENE = "Can't run project: no main scene defined in the project.";

// Starts the project on the freshly started engine, as the engine does: res://
// points at the project folder, the physics settings take effect (physics rate,
// steps per frame, gravity), the root window takes the project's size, the
// input actions join the InputMap, then,
// while the root is still outside the tree, every autoload scene is instanced
// and added under "/root" in file order (named as its autoload) and the main
// scene is instanced and added as the current scene; last the root enters the
// tree with all of them, so every _enter_tree runs before the first _ready.
// False, with the reasons, when the project has no main scene (NO_MAIN_SCENE;
// nothing is started), when the root already holds nodes, or when an autoload
// or the main scene could not be instanced (the others are still added).
bool start_project(const ProjectSettingsFile& p_project, std::string& r_error);

} // namespace headless
