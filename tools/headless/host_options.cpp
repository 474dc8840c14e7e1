#include "host_options.hpp"

#include "tool_options/option_reader.hpp"

namespace {

// "WxH" with both sides whole numbers from 1 to 16384.
bool parse_size(const std::string& p_text, WindowSize& r_size) {
    const size_t x = p_text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int width = 0;
    int height = 0;
    if (!parse_number(p_text.substr(0, x), width) || !parse_number(p_text.substr(x + 1), height)) {
        return false;
    }
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        return false;
    }
    r_size = WindowSize{width, height};
    return true;
}

} // namespace

std::string host_usage() {
    return "usage: brondavel-headless [options]\n"
           "  --path DIR              run the project in DIR (project.godot, its .gdextension)\n"
           "  --user-dir DIR          the folder user:// names (default: the engine's user data folder)\n"
           "  --library-root DIR      look for the libraries a .gdextension names (res://...) under DIR\n"
           "                          before the project folder; repeatable (default: this build's game/)\n"
           "  --extension PATH        without --path: the extension library to load\n"
           "  --entry-symbol NAME     with --extension: its entry function (default brondavel_init_extension)\n"
           "  --list-classes          print the registered classes with base and kind, then exit\n"
           "  --quit-after-frames N   run N frames, then exit\n"
           "  --fixed-fps F           advance 1/F seconds per frame, as fast as possible (the physics\n"
           "                          rate stays the project's physics/common/physics_ticks_per_second)\n"
           "  --resolution WxH        the window's size at start (default 1152x648)\n"
           "  --resize-at N:WxH       resize the window to WxH after frame N; repeatable\n"
           "  --screenshot FILE       write a PNG of the screen: the UI tree (controls as boxes with\n"
           "                          their texts) over a map of the 3D world seen from above\n"
           "  --screenshot-at N       with --screenshot: after frame N (default 10; at the last frame\n"
           "                          when the run ends earlier)\n"
           "  --drive                 between frames, carry out commands read from standard input, one\n"
           "                          per line, each answered by one line \"drive ok[ VALUE]\" or\n"
           "                          \"drive error REASON\" (frames, wait-scene, wait-node, wait-text,\n"
           "                          wait-prop, wait-away, get, call, click, tap, type, key,\n"
           "                          action-press, action-release, drag, select, screenshot,\n"
           "                          frame-times, quit); the end of the input quits with 0\n"
           "  --help                  this text\n";
}

std::optional<HostOptions> parse_host_options(const std::vector<std::string>& p_args, std::string& r_error) {
    HostOptions options;
    OptionReader reader(p_args);
    while (reader.next()) {
        const std::string& arg = reader.option();
        auto value = [&](std::string& r_value) { return reader.value(r_value, r_error); };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            options.show_help = true;
        } else if (arg == "--path") {
            if (!value(v)) {
                return std::nullopt;
            }
            options.project_path = v;
        } else if (arg == "--user-dir") {
            if (!value(options.user_dir)) {
                return std::nullopt;
            }
        } else if (arg == "--library-root") {
            if (!value(v)) {
                return std::nullopt;
            }
            options.library_roots.push_back(v);
        } else if (arg == "--extension") {
            if (!value(options.extension_path)) {
                return std::nullopt;
            }
        } else if (arg == "--entry-symbol") {
            if (!value(options.entry_symbol)) {
                return std::nullopt;
            }
        } else if (arg == "--drive") {
            options.drive = true;
        } else if (arg == "--list-classes") {
            options.list_classes = true;
        } else if (arg == "--quit-after-frames") {
            long frames = 0;
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parse_number(v, frames) || frames < 0) {
                r_error = "--quit-after-frames takes a whole number of frames, not '" + v + "'";
                return std::nullopt;
            }
            options.quit_after_frames = frames;
        } else if (arg == "--fixed-fps") {
            double fps = 0;
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parse_number(v, fps) || fps <= 0) {
                r_error = "--fixed-fps takes a positive rate, not '" + v + "'";
                return std::nullopt;
            }
            options.fixed_fps = fps;
        } else if (arg == "--resolution") {
            WindowSize size;
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parse_size(v, size)) {
                r_error = "--resolution takes a size WxH (1 to 16384 pixels a side), not '" + v + "'";
                return std::nullopt;
            }
            options.resolution = size;
        } else if (arg == "--resize-at") {
            WindowResize resize;
            if (!value(v)) {
                return std::nullopt;
            }
            const size_t colon = v.find(':');
            if (colon == std::string::npos || !parse_number(v.substr(0, colon), resize.after_frame) ||
                resize.after_frame < 0 || !parse_size(v.substr(colon + 1), resize.size)) {
                r_error = "--resize-at takes FRAME:WxH (1 to 16384 pixels a side), not '" + v + "'";
                return std::nullopt;
            }
            options.resizes.push_back(resize);
        } else if (arg == "--screenshot") {
            if (!value(options.screenshot_file)) {
                return std::nullopt;
            }
            if (options.screenshot_file.empty()) {
                r_error = "--screenshot needs a file name";
                return std::nullopt;
            }
        } else if (arg == "--screenshot-at") {
            if (!value(v)) {
                return std::nullopt;
            }
            if (!parse_number(v, options.screenshot_frame) || options.screenshot_frame < 0) {
                r_error = "--screenshot-at takes a whole number of frames, not '" + v + "'";
                return std::nullopt;
            }
        } else {
            r_error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (options.project_path && !options.extension_path.empty()) {
        r_error = "--extension is for running without a project; a project names its extension";
        return std::nullopt;
    }
    if (options.drive && options.quit_after_frames) {
        r_error = "--drive takes its frames from the commands (quit ends the run), not from --quit-after-frames";
        return std::nullopt;
    }
    return options;
}
