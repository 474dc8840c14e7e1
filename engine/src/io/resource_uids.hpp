#pragma once
// The project's resource ids ("uid://..."), as the engine's id cache holds them
// after an import: the ids the project's own files declare for themselves.
// Not installed.

#include <godot_cpp/variant/string.hpp>

#include <optional>

namespace godot::internal {

// The res:// path whose file declares p_uid: a text scene's or resource's
// header (`[gd_scene ... uid="uid://..."]`), or an imported file's ".import"
// file (`uid="uid://..."`). Nothing for an id no file declares, or one the
// engine cannot read (its text is "uid://" and then letters a-z and digits).
// Any thread.
std::optional<String> resource_uid_path(const String& p_uid);

} // namespace godot::internal
