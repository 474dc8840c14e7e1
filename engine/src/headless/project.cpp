#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include "headless_internal.hpp"
#include "io/config_text.hpp"
#include "io/resource_paths.hpp"
#include "node_access.hpp"
#include "physics/physics_world.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace headless {

using namespace godot;
namespace gi = godot::internal;

namespace {

std::string utf8(const String& p_text) { return p_text.utf8().get_data(); }
String from_utf8(const std::string& p_text) { return String::utf8(p_text.c_str()); }
String from_fs(const std::filesystem::path& p_path) { return String::utf8(p_path.string().c_str()); }

bool is_number(const Variant* p_value) {
    return p_value != nullptr && (p_value->get_type() == Variant::INT || p_value->get_type() == Variant::FLOAT);
}

// The [physics] settings the stand-in honours; a value of the wrong type is an error.
bool read_physics_settings(const gi::ConfigSection* p_physics, ProjectSettingsFile& r_project, std::string& r_error) {
    if (p_physics == nullptr) {
        return true;
    }
    const std::string shown = "res://project.godot: physics/";
    struct Number {
        const char* key;
        std::function<void(double)> store;
    };
    const Number numbers[] = {
        {"common/physics_ticks_per_second",
         [&](double p_value) { r_project.physics_ticks_per_second = static_cast<int32_t>(p_value); }},
        {"common/max_physics_steps_per_frame",
         [&](double p_value) { r_project.max_physics_steps_per_frame = static_cast<int32_t>(p_value); }},
        {"3d/default_gravity", [&](double p_value) { r_project.default_gravity = p_value; }},
    };
    for (const Number& number : numbers) {
        const Variant* value = p_physics->find(number.key);
        if (value == nullptr) {
            continue;
        }
        if (!is_number(value)) {
            r_error = shown + number.key + " must be a number";
            return false;
        }
        number.store(static_cast<double>(*value));
    }
    if (const Variant* vector = p_physics->find("3d/default_gravity_vector")) {
        if (vector->get_type() != Variant::VECTOR3) {
            r_error = shown + "3d/default_gravity_vector must be a Vector3";
            return false;
        }
        r_project.default_gravity_vector = static_cast<Vector3>(*vector);
    }
    return true;
}

// The [display] window size; a value that is no whole number from 1 to 16384 is an error.
bool read_display_settings(const gi::ConfigSection* p_display, ProjectSettingsFile& r_project, std::string& r_error) {
    if (p_display == nullptr) {
        return true;
    }
    const struct {
        const char* key;
        std::optional<int32_t>* store;
    } sides[] = {
        {"window/size/viewport_width", &r_project.viewport_width},
        {"window/size/viewport_height", &r_project.viewport_height},
    };
    for (const auto& side : sides) {
        const Variant* value = p_display->find(side.key);
        if (value == nullptr) {
            continue;
        }
        const int64_t pixels = value->get_type() == Variant::INT ? static_cast<int64_t>(*value) : 0;
        if (pixels < 1 || pixels > 16384) {
            r_error = std::string("res://project.godot: display/") + side.key +
                      " must be a whole number of pixels from 1 to 16384";
            return false;
        }
        *side.store = static_cast<int32_t>(pixels);
    }
    return true;
}

// The [input_devices] pointing settings the stand-in honours; a value of the wrong type is an error.
bool read_pointing_settings(const gi::ConfigSection* p_devices, ProjectSettingsFile& r_project, std::string& r_error) {
    if (p_devices == nullptr) {
        return true;
    }
    struct Flag {
        const char* key;
        std::optional<bool>* store;
    };
    const Flag flags[] = {
        {"pointing/emulate_touch_from_mouse", &r_project.emulate_touch_from_mouse},
        {"pointing/emulate_mouse_from_touch", &r_project.emulate_mouse_from_touch},
    };
    for (const Flag& flag : flags) {
        const Variant* value = p_devices->find(flag.key);
        if (value == nullptr) {
            continue;
        }
        if (value->get_type() != Variant::BOOL) {
            r_error = std::string("res://project.godot: input_devices/") + flag.key + " must be a bool";
            return false;
        }
        *flag.store = static_cast<bool>(*value);
    }
    return true;
}

bool read_sections(const std::filesystem::path& p_file, const String& p_shown_path,
                   std::vector<gi::ConfigSection>& r_sections, std::string& r_error) {
    String error;
    if (!gi::read_config_file(from_fs(p_file), r_sections, error)) {
        // Name the file as the project knows it.
        String text = error.replace(from_fs(p_file), p_shown_path);
        r_error = utf8(text);
        return false;
    }
    return true;
}

bool text_value(const gi::ConfigSection* p_section, const char* p_key, std::string& r_value, bool p_required,
                const std::string& p_file, std::string& r_error) {
    const Variant* v = p_section ? p_section->find(p_key) : nullptr;
    if (v == nullptr) {
        if (p_required) {
            r_error = p_file + " has no \"" + utf8(p_section ? p_section->name : String("?")) + "/" + p_key + "\" key";
        }
        return !p_required;
    }
    if (v->get_type() != Variant::STRING) {
        r_error = p_file + ": \"" + p_key + "\" must be a string";
        return false;
    }
    r_value = utf8(*v);
    return true;
}

// "4.4" or "4.4.1" as (major, minor, patch).
bool parse_version(const std::string& p_text, std::array<uint32_t, 3>& r_version) {
    r_version = {0, 0, 0};
    size_t part = 0;
    std::string digits;
    for (size_t i = 0; i <= p_text.size(); ++i) {
        if (i == p_text.size() || p_text[i] == '.') {
            if (digits.empty() || part >= 3) {
                return false;
            }
            r_version[part++] = static_cast<uint32_t>(std::stoul(digits));
            digits.clear();
        } else if (p_text[i] >= '0' && p_text[i] <= '9' && digits.size() < 6) {
            digits.push_back(p_text[i]);
        } else {
            return false;
        }
    }
    return part >= 2;
}

} // namespace

std::optional<ProjectSettingsFile> read_project(const std::filesystem::path& p_folder, std::string& r_error) {
    // Input events in the file are objects of engine classes.
    gi::register_engine_classes();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(p_folder, ec).lexically_normal();
    const std::filesystem::path file = folder / "project.godot";
    if (!std::filesystem::is_regular_file(file, ec)) {
        r_error = "no project.godot in '" + folder.string() + "'";
        return std::nullopt;
    }
    std::vector<gi::ConfigSection> sections;
    if (!read_sections(file, "res://project.godot", sections, r_error)) {
        return std::nullopt;
    }

    ProjectSettingsFile project;
    project.folder = folder;
    const std::string shown = "res://project.godot";
    const Variant* version = sections.front().find("config_version");
    if (version == nullptr || version->get_type() != Variant::INT || static_cast<int64_t>(*version) != 5) {
        r_error = shown + " is not a project of this engine version (config_version=5 expected)";
        return std::nullopt;
    }
    const gi::ConfigSection* application = gi::find_section(sections, "application");
    if (!text_value(application, "config/name", project.name, false, shown, r_error) ||
        !text_value(application, "run/main_scene", project.main_scene, false, shown, r_error)) {
        return std::nullopt;
    }
    if (!project.main_scene.empty() && project.main_scene.rfind("res://", 0) != 0) {
        r_error = shown + ": the main scene \"" + project.main_scene + "\" is not a res:// path";
        return std::nullopt;
    }
    if (const gi::ConfigSection* autoload = gi::find_section(sections, "autoload")) {
        for (const auto& [key, value] : autoload->values) {
            std::string path = value.get_type() == Variant::STRING ? utf8(value) : std::string();
            ProjectAutoload entry{utf8(key), path, false};
            if (!path.empty() && path[0] == '*') {
                entry.global = true;
                entry.path = path.substr(1);
            }
            if (entry.path.rfind("res://", 0) != 0) {
                r_error = shown + ": autoload \"" + entry.name + "\" does not name a res:// path";
                return std::nullopt;
            }
            project.autoloads.push_back(entry);
        }
    }
    if (!read_physics_settings(gi::find_section(sections, "physics"), project, r_error)) {
        return std::nullopt;
    }
    if (!read_pointing_settings(gi::find_section(sections, "input_devices"), project, r_error)) {
        return std::nullopt;
    }
    if (!read_display_settings(gi::find_section(sections, "display"), project, r_error)) {
        return std::nullopt;
    }
    if (const gi::ConfigSection* input = gi::find_section(sections, "input")) {
        for (const auto& [key, value] : input->values) {
            ProjectInputAction action;
            action.name = utf8(key);
            if (value.get_type() != Variant::DICTIONARY) {
                r_error = shown + ": input action \"" + action.name + "\" must be a dictionary";
                return std::nullopt;
            }
            Dictionary d = value;
            action.deadzone = static_cast<float>(static_cast<double>(d.get("deadzone", action.deadzone)));
            Array events = d.get("events", Array());
            for (int64_t i = 0; i < events.size(); ++i) {
                Ref<InputEvent> event(events[i]);
                if (event.is_null()) {
                    r_error =
                        shown + ": input action \"" + action.name + "\" lists something that is not an input event";
                    return std::nullopt;
                }
                action.events.push_back(event);
            }
            project.input_actions.push_back(std::move(action));
        }
    }
    return project;
}

std::vector<std::filesystem::path> find_extension_files(const std::filesystem::path& p_folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(p_folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            if (it->is_directory(ec)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file(ec) && it->path().extension() == ".gdextension") {
            out.push_back(it->path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ExtensionFile> read_extension_file(const std::filesystem::path& p_file, std::string& r_error) {
    ExtensionFile extension;
    extension.path = utf8(gi::localize_path(from_fs(std::filesystem::absolute(p_file).lexically_normal())));
    std::vector<gi::ConfigSection> sections;
    if (!read_sections(p_file, from_utf8(extension.path), sections, r_error)) {
        return std::nullopt;
    }
    const gi::ConfigSection* configuration = gi::find_section(sections, "configuration");
    if (!text_value(configuration, "entry_symbol", extension.entry_symbol, true, extension.path, r_error) ||
        !text_value(configuration, "compatibility_minimum", extension.compatibility_minimum, true, extension.path,
                    r_error) ||
        !text_value(configuration, "compatibility_maximum", extension.compatibility_maximum, false, extension.path,
                    r_error)) {
        return std::nullopt;
    }
    const gi::ConfigSection* libraries = gi::find_section(sections, "libraries");
    if (libraries == nullptr || libraries->values.empty()) {
        r_error = extension.path + " has no [libraries] section";
        return std::nullopt;
    }
    for (const auto& [tags, library] : libraries->values) {
        if (library.get_type() != Variant::STRING) {
            r_error = extension.path + ": library \"" + utf8(tags) + "\" must be a path";
            return std::nullopt;
        }
        extension.libraries.emplace_back(utf8(tags), utf8(library));
    }
    return extension;
}

bool is_extension_compatible(const ExtensionFile& p_extension, std::string& r_error) {
    const auto& r = gi::runtime();
    const std::array<uint32_t, 3> engine{r.version_major, r.version_minor, r.version_patch};
    const std::string engine_text =
        std::to_string(engine[0]) + "." + std::to_string(engine[1]) + "." + std::to_string(engine[2]);
    auto version_of = [&](const char* p_key, const std::string& p_text, std::array<uint32_t, 3>& r_version) {
        if (parse_version(p_text, r_version)) {
            return true;
        }
        r_error = p_extension.path + ": " + p_key + " \"" + p_text + "\" is not a version";
        return false;
    };
    std::array<uint32_t, 3> minimum{};
    if (!version_of("compatibility_minimum", p_extension.compatibility_minimum, minimum)) {
        return false;
    }
    if (minimum > engine) {
        r_error = p_extension.path + ": the extension needs engine version " + p_extension.compatibility_minimum +
                  " or later; this is " + engine_text;
        return false;
    }
    std::array<uint32_t, 3> maximum{};
    if (p_extension.compatibility_maximum.empty()) {
        return true;
    }
    if (!version_of("compatibility_maximum", p_extension.compatibility_maximum, maximum)) {
        return false;
    }
    if (engine > maximum) {
        r_error = p_extension.path + ": the extension supports engine versions up to " +
                  p_extension.compatibility_maximum + "; this is " + engine_text;
        return false;
    }
    return true;
}

std::optional<std::string> pick_extension_library(const ExtensionFile& p_extension,
                                                  const std::function<bool(const std::string&)>& p_has_feature) {
    std::optional<std::string> best;
    size_t best_tags = 0;
    for (const auto& [tags, library] : p_extension.libraries) {
        size_t count = 0;
        bool all = true;
        size_t start = 0;
        while (start <= tags.size()) {
            size_t dot = tags.find('.', start);
            std::string tag = tags.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            ++count;
            if (!p_has_feature(tag)) {
                all = false;
                break;
            }
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
        if (all && count > best_tags) {
            best = library;
            best_tags = count;
        }
    }
    return best;
}

void apply_input_actions(const ProjectSettingsFile& p_project) {
    InputMap* map = InputMap::get_singleton();
    for (const ProjectInputAction& action : p_project.input_actions) {
        const StringName name(from_utf8(action.name));
        if (map->has_action(name)) {
            map->erase_action(name);
        }
        map->add_action(name, action.deadzone);
        for (const auto& event : action.events) {
            map->action_add_event(name, event);
        }
    }
}

namespace {

// Instances every autoload scene and adds it under the root, named as its
// autoload, in file order; the ones that cannot be instanced are reported and
// left out.
std::string add_autoloads(const ProjectSettingsFile& p_project) {
    std::string errors;
    for (const ProjectAutoload& autoload : p_project.autoloads) {
        Ref<PackedScene> scene = ResourceLoader::get_singleton()->load(from_utf8(autoload.path));
        Node* node = scene.is_valid() ? scene->instantiate() : nullptr;
        if (node == nullptr) {
            errors += (errors.empty() ? "" : "; ") + std::string("autoload \"") + autoload.name +
                      "\": cannot instance the scene " + autoload.path;
            continue;
        }
        node->set_name(from_utf8(autoload.name));
        headless::root()->add_child(node);
    }
    return errors;
}

bool add_main_scene(const ProjectSettingsFile& p_project, std::string& r_error) {
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load(from_utf8(p_project.main_scene));
    Node* node = scene.is_valid() ? scene->instantiate() : nullptr;
    if (node == nullptr) {
        r_error = "cannot instance the main scene " + p_project.main_scene;
        return false;
    }
    gi::SceneTreeAccess::add_current_scene(headless::tree(), node);
    return true;
}

} // namespace

void apply_window_size(const ProjectSettingsFile& p_project) {
    Vector2 size(HEADLESS_WINDOW_SIZE, HEADLESS_WINDOW_SIZE);
    if (p_project.viewport_width || p_project.viewport_height) {
        size = Vector2(static_cast<real_t>(p_project.viewport_width.value_or(1152)),
                       static_cast<real_t>(p_project.viewport_height.value_or(648)));
    }
    set_screen_size(size);
}

bool start_project(const ProjectSettingsFile& p_project, std::string& r_error) {
    if (p_project.main_scene.empty()) {
        r_error = NO_MAIN_SCENE;
        return false;
    }
    headless::initialize();
    Window* root = headless::root();
    if (root->get_child_count() > 0) {
        r_error = "the scene tree already holds nodes: a project starts on an empty root";
        return false;
    }
    set_resource_dir(p_project.folder);
    // The engine's setters refuse values out of range, as at the engine's start.
    if (p_project.physics_ticks_per_second) {
        Engine::get_singleton()->set_physics_ticks_per_second(*p_project.physics_ticks_per_second);
    }
    if (p_project.max_physics_steps_per_frame) {
        Engine::get_singleton()->set_max_physics_steps_per_frame(*p_project.max_physics_steps_per_frame);
    }
    if (p_project.default_gravity || p_project.default_gravity_vector) {
        const Vector3 direction = p_project.default_gravity_vector.value_or(Vector3(0, -1, 0));
        gi::PhysicsWorld::set_default_gravity(direction * static_cast<real_t>(p_project.default_gravity.value_or(9.8)));
    }
    set_pointer_emulation(p_project.emulate_touch_from_mouse.value_or(false),
                          p_project.emulate_mouse_from_touch.value_or(true));
    apply_window_size(p_project);
    apply_input_actions(p_project);
    // As the engine starts: the root is outside the tree while the autoloads and
    // then the main scene are added, and enters it with them, so every
    // _enter_tree runs before the first _ready.
    gi::NodeAccess::propagate_exit_tree(root);
    gi::NodeAccess::propagate_after_exit_tree(root);
    std::string errors = add_autoloads(p_project);
    std::string scene_error;
    const bool scene_added = add_main_scene(p_project, scene_error);
    gi::NodeAccess::propagate_enter_tree(root, headless::tree());
    gi::NodeAccess::propagate_ready(root);
    if (!scene_added) {
        errors += (errors.empty() ? "" : "; ") + scene_error;
    }
    r_error = errors;
    return errors.empty();
}

} // namespace headless
