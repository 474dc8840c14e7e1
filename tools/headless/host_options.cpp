#include "host_options.hpp"

#include <charconv>

namespace {

template <typename T>
bool parse_number(const std::string& p_text, T& r_value) {
    const char* end = p_text.data() + p_text.size();
    auto [ptr, ec] = std::from_chars(p_text.data(), end, r_value);
    return ec == std::errc() && ptr == end;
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
           "  --fixed-fps F           advance 1/F seconds per frame, as fast as possible\n"
           "  --help                  this text\n";
}

std::optional<HostOptions> parse_host_options(const std::vector<std::string>& p_args, std::string& r_error) {
    HostOptions options;
    for (size_t i = 0; i < p_args.size(); ++i) {
        const std::string& arg = p_args[i];
        auto value = [&](std::string& r_value) {
            if (i + 1 >= p_args.size()) {
                r_error = arg + " needs a value";
                return false;
            }
            r_value = p_args[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            options.show_help = true;
        } else if (arg == "--path") {
            if (!value(v)) return std::nullopt;
            options.project_path = v;
        } else if (arg == "--user-dir") {
            if (!value(options.user_dir)) return std::nullopt;
        } else if (arg == "--library-root") {
            if (!value(v)) return std::nullopt;
            options.library_roots.push_back(v);
        } else if (arg == "--extension") {
            if (!value(options.extension_path)) return std::nullopt;
        } else if (arg == "--entry-symbol") {
            if (!value(options.entry_symbol)) return std::nullopt;
        } else if (arg == "--list-classes") {
            options.list_classes = true;
        } else if (arg == "--quit-after-frames") {
            long frames = 0;
            if (!value(v)) return std::nullopt;
            if (!parse_number(v, frames) || frames < 0) {
                r_error = "--quit-after-frames takes a whole number of frames, not '" + v + "'";
                return std::nullopt;
            }
            options.quit_after_frames = frames;
        } else if (arg == "--fixed-fps") {
            double fps = 0;
            if (!value(v)) return std::nullopt;
            if (!parse_number(v, fps) || fps <= 0) {
                r_error = "--fixed-fps takes a positive rate, not '" + v + "'";
                return std::nullopt;
            }
            options.fixed_fps = fps;
        } else {
            r_error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    if (options.project_path && !options.extension_path.empty()) {
        r_error = "--extension is for running without a project; a project names its extension";
        return std::nullopt;
    }
    return options;
}
