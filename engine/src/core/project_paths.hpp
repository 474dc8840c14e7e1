#pragma once
// Where the engine's virtual folders lie on disk. Shared by the engine's file
// classes (ConfigFile, FileAccess, the resource loader). Not installed.

#include <godot_cpp/variant/string.hpp>

#include <filesystem>

namespace godot::internal {

// The file-system path of an engine path: "res://..." lies under the resource
// folder and "user://..." under the user folder that the host chose
// (headless::set_resource_dir, headless::set_user_dir); any other text is taken
// as a file-system path already. Empty when the path names a virtual folder that
// the host has not chosen, so that opening it fails.
std::filesystem::path globalize_path(const String& p_path);

} // namespace godot::internal
