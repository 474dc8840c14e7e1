#pragma once
// Stand-in only: reads an engine project (project.godot, .gdextension files)
// and starts it as the engine does.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace headless {

struct ProjectAutoload {
    std::string name;     // the node's name under "/root"
    std::string path;     // res:// path of its scene
    bool global = false;  // written with "*": also a global name for scripts
};

struct ProjectInputAction {
    std::string name;
    float deadzone = 0.5f;
    std::vector<godot::Ref<godot::InputEvent>> events;
};

struct ProjectSettingsFile {
    std::filesystem::path folder;      // the project folder, absolute
    std::string name;                  // application/config/name
    std::string main_scene;            // application/run/main_scene; empty when none
    std::vector<ProjectAutoload> autoloads;          // in file order
    std::vector<ProjectInputAction> input_actions;   // in file order
};

// Reads <p_folder>/project.godot; nothing, with the reason in r_error, when the
// folder holds no project or the file is malformed.
std::optional<ProjectSettingsFile> read_project(const std::filesystem::path& p_folder, std::string& r_error);

struct ExtensionFile {
    std::string path;                   // the file's res:// path
    std::string entry_symbol;
    std::string compatibility_minimum;  // "4.4"
    std::string compatibility_maximum;  // empty when absent
    std::vector<std::pair<std::string, std::string>> libraries;  // feature tags -> res:// path, in file order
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
// Instances every autoload scene, then adds them under "/root" in file order,
// each named as its autoload. False, with the reasons, when one could not be
// instanced (the others are still added).
bool add_autoloads(const ProjectSettingsFile& p_project, std::string& r_error);
// Instances the main scene and makes it the current scene under "/root".
// True without doing anything when the project has no main scene.
bool enter_main_scene(const ProjectSettingsFile& p_project, std::string& r_error);
// Points res:// at the project folder, then the three steps above in order.
bool start_project(const ProjectSettingsFile& p_project, std::string& r_error);

} // namespace headless
