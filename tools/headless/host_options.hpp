#pragma once

#include <optional>
#include <string>
#include <vector>

// What the host program was asked to do on its command line.
struct HostOptions {
    std::optional<std::string> project_path;   // --path: the project folder
    std::string user_dir;                      // --user-dir: the folder user:// names
    std::vector<std::string> library_roots;    // --library-root: where res:// libraries are looked for first
    std::string extension_path;                // --extension: a library to load without a project
    std::string entry_symbol = "brondavel_init_extension";
    bool list_classes = false;                 // print the registered classes and stop
    std::optional<long> quit_after_frames;     // stop after this many frames
    std::optional<double> fixed_fps;           // deterministic clock at this rate
    bool show_help = false;
};

// Parses argv; on a malformed command line returns nothing and sets r_error.
std::optional<HostOptions> parse_host_options(const std::vector<std::string>& p_args, std::string& r_error);
std::string host_usage();
