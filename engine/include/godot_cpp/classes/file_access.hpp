#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

// Access to files. This stand-in offers the static queries the game uses.
class FileAccess : public RefCounted {
    GODOT_STANDIN_ENGINE_CLASS(FileAccess, RefCounted)

public:
    // True when a file (not a folder) exists at the path; "res://" and "user://"
    // paths are resolved first.
    static bool file_exists(const String& p_path);

protected:
    static void _bind_methods();
};

} // namespace godot
