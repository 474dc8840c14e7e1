// The headless host: loads the game library as the engine would (dlopen, the
// entry by its exported name, the initialiser per level from the minimum up,
// the terminator in reverse at exit) and runs the main loop.
#include "host_options.hpp"

#include <headless/class_registry.hpp>
#include <headless/extension.hpp>
#include <headless/runtime.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* kind_of(const headless::ClassSummary& p_class) {
    if (p_class.runtime) return "runtime";
    if (p_class.is_abstract) return "abstract";
    if (p_class.is_virtual) return "virtual";
    return "class";
}

} // namespace

int main(int argc, char** argv) {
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
    if (options->extension_path.empty()) options->extension_path = BRONDAVEL_DEFAULT_LIBRARY;

    headless::set_cmdline_args(args);
    if (options->fixed_fps) headless::use_fixed_clock(*options->fixed_fps);
    else headless::use_real_clock(60.0);
    headless::initialize();

    auto library = headless::ExtensionLibrary::open(options->extension_path, options->entry_symbol, error);
    if (!library) {
        std::fprintf(stderr, "brondavel-headless: %s\n", error.c_str());
        headless::shutdown();
        return 1;
    }
    library->initialize();

    std::vector<headless::ClassSummary> classes = headless::classes();
    std::printf("Loaded %s: %zu classes registered\n", options->extension_path.c_str(), classes.size());
    if (options->list_classes) {
        for (const auto& c : classes) std::printf("%s %s %s\n", c.name.c_str(), c.parent.c_str(), kind_of(c));
    } else if (options->quit_after_frames) {
        headless::run_frames(static_cast<int>(*options->quit_after_frames));
    } else {
        while (!headless::is_quit_requested()) headless::step();
    }

    int code = headless::exit_code();
    library->deinitialize();
    headless::shutdown();
    return code;
}
