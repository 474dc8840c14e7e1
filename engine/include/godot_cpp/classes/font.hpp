#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// A font. The headless engine draws no text: fonts are values that themes and controls hold; text is measured
// with the stand-in metric whatever the font.
class Font : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Font, Resource)

protected:
    static void _bind_methods();
};

} // namespace godot
