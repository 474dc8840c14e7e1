#pragma once
// Where "res://" and "user://" paths live on disk. Not installed.

#include <godot_cpp/variant/string.hpp>

#include <filesystem>

namespace godot::internal {

// The loader's form of a path: "res://" for a path inside the project (a
// relative path counts as one), "user://" kept, "." and ".." parts resolved.
String localize_path(const String& p_path);
// The file on disk behind a path: "res://" under the project folder, "user://"
// under the user folder, anything else as it is. Empty when the path names a
// folder that is not set, or climbs out of it.
std::filesystem::path globalize_path(const String& p_path);
// The UTF-8 form of a path for the file system.
std::filesystem::path to_fs_path(const String& p_path);

} // namespace godot::internal
