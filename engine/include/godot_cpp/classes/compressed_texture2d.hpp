#pragma once

#include <godot_cpp/classes/texture2d.hpp>

namespace godot {

// The texture the engine gives for an image file of the project. The headless
// engine reads the image's size and keeps no pixels.
class CompressedTexture2D : public Texture2D {
    GODOT_STANDIN_ENGINE_CLASS(CompressedTexture2D, Texture2D)

public:
    // Reads the image at p_path (a PNG file).
    Error load(const String& p_path);
    String get_load_path() const { return load_path; }

    int32_t _get_width() const override { return width; }
    int32_t _get_height() const override { return height; }
    bool _has_alpha() const override { return alpha; }

protected:
    static void _bind_methods();

private:
    String load_path;
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
};

} // namespace godot
