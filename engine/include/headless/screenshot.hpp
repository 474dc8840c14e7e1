#pragma once
// Stand-in only: a picture of what the UI tree holds, for the host program and
// tests. Nothing is rendered as the engine would: each visible control is drawn
// as a coloured rectangle with its text, images as their picture scaled to the
// control (a tinted box when the image cannot be read).

#include <filesystem>
#include <string>

namespace headless {

// The DejaVu font the pictures use (Debian's fonts-dejavu-core).
inline constexpr const char* SCREENSHOT_FONT = "DejaVu Sans";

// Writes a PNG of the window's size (headless::set_screen_size) showing every
// visible Control under the root, in tree order. Main thread only, between
// frames. False, with the reason in r_error, when the file cannot be written.
bool write_ui_screenshot(const std::filesystem::path& p_file, std::string& r_error);

} // namespace headless
