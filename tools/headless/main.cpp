// The headless host: runs an engine project as the engine's headless mode does.
// It reads project.godot, loads the extension library its .gdextension names
// (dlopen, the entry by its exported name, the initialiser per level from the
// minimum up), refuses a project without a main scene as the engine does, adds
// the input actions, the autoloads under /root in order and the main scene
// before the root enters the tree, and runs the main loop; at exit the
// terminator runs per level in reverse.
#include "drive_session.hpp"
#include "game_world_legend.hpp"
#include "host_options.hpp"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/class_registry.hpp>
#include <headless/extension.hpp>
#include <headless/project.hpp>
#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* kind_of(const headless::ClassSummary& p_class) {
    if (p_class.runtime) {
        return "runtime";
    }
    if (p_class.is_abstract) {
        return "abstract";
    }
    if (p_class.is_virtual) {
        return "virtual";
    }
    return "class";
}

std::string utf8(const godot::String& p_text) { return p_text.utf8().get_data(); }

struct Host {
    const HostOptions& options;
    std::vector<std::unique_ptr<headless::ExtensionLibrary>> libraries;
    bool screenshot_taken = false;
    bool screenshot_failed = false;
    FrameTimes frame_times{};

    // As the engine does at exit: the scene tree goes first, while the library's
    // classes are still registered, then each library's terminator runs.
    ~Host() {
        headless::shutdown();
        for (auto it = libraries.rbegin(); it != libraries.rend(); ++it) {
            (*it)->deinitialize();
        }
    }

    int fail(const std::string& p_message) {
        std::fprintf(stderr, "brondavel-headless: %s\n", p_message.c_str());
        return 1;
    }

    bool open_library(const std::string& p_path, const std::string& p_entry, std::string& r_error) {
        auto library = headless::ExtensionLibrary::open(p_path, p_entry, r_error);
        if (!library) {
            return false;
        }
        library->initialize();
        libraries.push_back(std::move(library));
        return true;
    }

    void print_classes() {
        for (const auto& c : headless::classes()) {
            std::printf("%s %s %s\n", c.name.c_str(), c.parent.c_str(), kind_of(c));
        }
    }

    void take_screenshot(long p_frame) {
        screenshot_taken = true;
        frame_times.leave_out_current();
        std::string error;
        if (headless::write_screenshot(options.screenshot_file, game_world_legend(), error)) {
            std::printf("Screenshot of frame %ld written to %s\n", p_frame, options.screenshot_file.c_str());
        } else {
            std::fprintf(stderr, "brondavel-headless: screenshot failed: %s\n", error.c_str());
            screenshot_failed = true;
        }
    }

    // One frame, then the window sizes and the screenshot asked for after it.
    void step() {
        frame_times.frame_started();
        headless::step();
        const long frame = static_cast<long>(godot::Engine::get_singleton()->get_process_frames());
        if (!options.screenshot_file.empty() && !screenshot_taken && frame >= options.screenshot_frame) {
            take_screenshot(frame);
        }
        for (const WindowResize& resize : options.resizes) {
            if (resize.after_frame == frame) {
                headless::set_screen_size(
                    godot::Vector2(static_cast<float>(resize.size.width), static_cast<float>(resize.size.height)));
            }
        }
    }

    int run_loop() {
        std::optional<int> drive_code;
        if (options.drive) {
            std::printf("Driven by commands on standard input\n");
            // A driver that is gone ends the input: the run quits cleanly rather than
            // dying on its next write to the closed output.
            std::signal(SIGPIPE, SIG_IGN);
            // A fixed clock runs as fast as it can, so idle frames wait for a command
            // for one frame's time; the real clock paces itself.
            const auto idle = options.fixed_fps
                                  ? std::chrono::milliseconds(static_cast<long>(1000.0 / *options.fixed_fps))
                                  : std::chrono::milliseconds(0);
            DriveSession session([this] { step(); }, STDIN_FILENO, idle, frame_times);
            drive_code = session.run();
        } else if (options.quit_after_frames) {
            std::printf("Running %ld frames\n", *options.quit_after_frames);
            for (long i = 0; i < *options.quit_after_frames && !headless::is_quit_requested(); ++i) {
                step();
            }
        } else {
            std::printf("Running until the game quits\n");
            while (!headless::is_quit_requested()) {
                step();
            }
        }
        const auto frames = static_cast<long>(godot::Engine::get_singleton()->get_process_frames());
        if (!options.screenshot_file.empty() && !screenshot_taken) {
            take_screenshot(frames);
        }
        const int code = drive_code.value_or(headless::exit_code());
        std::printf("Stopped after %ld frames, exit code %d\n", frames, code);
        if (screenshot_failed && code == 0) {
            return 1;
        }
        return code;
    }

    // Without a project: the library alone.
    int run_library() {
        std::string error;
        std::string path = options.extension_path.empty() ? BRONDAVEL_DEFAULT_LIBRARY : options.extension_path;
        if (!open_library(path, options.entry_symbol, error)) {
            return fail(error);
        }
        std::printf("Loaded %s: %zu classes registered\n", path.c_str(), headless::classes().size());
        if (options.list_classes) {
            print_classes();
            return 0;
        }
        return run_loop();
    }

    // A library named res://... lives in a library root or in the project folder.
    std::string resolve_library(const std::filesystem::path& p_project, const std::string& p_path,
                                std::string& r_tried) {
        if (p_path.rfind("res://", 0) != 0) {
            return p_path;
        }
        const std::string rest = p_path.substr(6);
        std::vector<std::filesystem::path> roots;
        for (const auto& root : options.library_roots) {
            roots.emplace_back(root);
        }
        if (options.library_roots.empty()) {
            roots.emplace_back(BRONDAVEL_DEFAULT_LIBRARY_ROOT);
        }
        roots.push_back(p_project);
        for (const auto& root : roots) {
            std::filesystem::path candidate = root / rest;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) {
                return candidate.string();
            }
            r_tried += (r_tried.empty() ? "" : ", ") + candidate.string();
        }
        return std::string();
    }

    static std::filesystem::path default_user_dir(const std::string& p_project_name) {
        const char* data_home = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::filesystem::path base = data_home != nullptr && *data_home != '\0'
                                         ? std::filesystem::path(data_home)
                                         : std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
        return base / "godot" / "app_userdata" / (p_project_name.empty() ? "[unnamed project]" : p_project_name);
    }

    int run_project() {
        std::string error;
        auto project = headless::read_project(options.project_path.value_or("."), error);
        if (!project) {
            return fail("cannot run the project: " + error);
        }
        headless::set_resource_dir(project->folder);
        std::filesystem::path user_dir =
            options.user_dir.empty() ? default_user_dir(project->name) : std::filesystem::path(options.user_dir);
        std::error_code ec;
        std::filesystem::create_directories(user_dir, ec);
        user_dir = std::filesystem::absolute(user_dir, ec);
        if (!std::filesystem::is_directory(user_dir, ec)) {
            return fail("cannot use '" + user_dir.string() + "' as user://");
        }
        headless::set_user_dir(user_dir);
        std::printf("Project \"%s\" at %s (user:// is %s)\n", project->name.c_str(), project->folder.string().c_str(),
                    user_dir.string().c_str());

        std::vector<std::filesystem::path> files = headless::find_extension_files(project->folder);
        if (files.empty()) {
            return fail("the project has no .gdextension file: no extension to load");
        }
        for (const auto& file : files) {
            auto extension = headless::read_extension_file(file, error);
            if (!extension) {
                return fail(error);
            }
            if (!headless::is_extension_compatible(*extension, error)) {
                return fail(error);
            }
            // The host runs the project as a debug build of the engine would.
            auto library = headless::pick_extension_library(*extension, [](const std::string& p_tag) {
                return p_tag == "debug" || godot::OS::get_singleton()->has_feature(godot::String::utf8(p_tag.c_str()));
            });
            if (!library) {
                return fail(extension->path + " names no library for this platform");
            }
            std::string tried;
            std::string path = resolve_library(project->folder, *library, tried);
            if (path.empty()) {
                return fail("the library " + *library + " named by " + extension->path + " is missing (looked for " +
                            tried + ")");
            }
            if (!open_library(path, extension->entry_symbol, error)) {
                return fail(error);
            }
            std::printf("Extension %s: %s, entry %s\n", extension->path.c_str(), path.c_str(),
                        extension->entry_symbol.c_str());
        }
        std::printf("%zu extension classes registered\n", headless::classes().size());
        if (options.list_classes) {
            print_classes();
            return 0;
        }

        // The engine refuses a project without a main scene before it starts it.
        if (project->main_scene.empty()) {
            std::fprintf(stderr, "ERROR: %s\n", headless::NO_MAIN_SCENE);
            return 1;
        }
        const bool started = headless::start_project(*project, error);
        std::string actions;
        for (const auto& action : project->input_actions) {
            actions += (actions.empty() ? "" : ", ") + action.name;
        }
        std::printf("Input actions: %s\n", actions.empty() ? "none" : actions.c_str());
        if (project->autoloads.empty()) {
            std::printf("No autoloads\n");
        }
        for (const auto& autoload : project->autoloads) {
            godot::Node* node =
                headless::root()->get_node_or_null(godot::NodePath(godot::String::utf8(autoload.name.c_str())));
            if (node == nullptr) {
                continue;
            }
            std::printf("Autoload %s: %s at %s (%s)\n", autoload.name.c_str(), autoload.path.c_str(),
                        utf8(godot::String(node->get_path())).c_str(), utf8(node->get_class()).c_str());
        }
        if (godot::Node* scene = headless::tree()->get_current_scene()) {
            std::printf("Main scene: %s at %s (%s)\n", project->main_scene.c_str(),
                        utf8(godot::String(scene->get_path())).c_str(), utf8(scene->get_class()).c_str());
        }
        if (!started) {
            return fail(error);
        }
        return run_loop();
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = parse_host_options(args, error);
    if (!options) {
        std::fprintf(stderr, "brondavel-headless: %s\n%s", error.c_str(), host_usage().c_str());
        return 2;
    }
    if (options->show_help) {
        std::fputs(host_usage().c_str(), stdout);
        return 0;
    }

    headless::set_cmdline_args(args);
    if (options->fixed_fps) {
        headless::use_fixed_clock(*options->fixed_fps);
    } else {
        headless::use_real_clock(60.0);
    }
    headless::initialize();
    if (options->resolution) {
        headless::set_screen_size(godot::Vector2(static_cast<float>(options->resolution->width),
                                                 static_cast<float>(options->resolution->height)));
    }

    Host host{*options, {}};
    const bool without_project = !options->project_path && (!options->extension_path.empty() || options->list_classes);
    return without_project ? host.run_library() : host.run_project();
}
