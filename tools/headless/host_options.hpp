#pragma once

#include <optional>
#include <string>
#include <vector>

// A window size in pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
};

// The window takes a new size once a frame has run (the viewport emits "size_changed").
struct WindowResize {
    long after_frame = 0;
    WindowSize size;
};

// What the host program was asked to do on its command line.
struct HostOptions {
    std::optional<std::string> project_path; // --path: the project folder
    std::string user_dir;                    // --user-dir: the folder user:// names
    std::vector<std::string> library_roots;  // --library-root: where res:// libraries are looked for first
    std::string extension_path;              // --extension: a library to load without a project
    std::string entry_symbol = "brondavel_init_extension";
    bool list_classes = false;             // print the registered classes and stop
    std::optional<long> quit_after_frames; // stop after this many frames
    std::optional<double> fixed_fps;       // deterministic clock at this rate
    std::optional<WindowSize> resolution;  // --resolution: the window's size at start
    std::vector<WindowResize> resizes;     // --resize-at: sizes the window takes while running
    std::string screenshot_file;           // --screenshot: a PNG of the UI tree is written here
    long screenshot_frame = 10;            // --screenshot-at: after this frame (or the last, if earlier)
    bool drive = false;                    // --drive: commands on standard input (drive_session.hpp)
    bool show_help = false;
};

// Parses argv; on a malformed command line returns nothing and sets r_error.
std::optional<HostOptions> parse_host_options(const std::vector<std::string>& p_args, std::string& r_error);
std::string host_usage();
