#pragma once

#include <godot_cpp/classes/font.hpp>

namespace godot {

// A font read from a file of the project (.ttf, .otf); the headless engine keeps only where it came from.
class FontFile : public Font {
    GODOT_STANDIN_ENGINE_CLASS(FontFile, Font)

public:
    Error load_dynamic_font(const String& p_path);

protected:
    static void _bind_methods();
};

} // namespace godot
