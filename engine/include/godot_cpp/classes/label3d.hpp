#pragma once

#include <godot_cpp/classes/geometry_instance3d.hpp>
#include <godot_cpp/variant/color.hpp>

namespace godot {

// A text shown in 3D space; the headless engine keeps the text and its colours.
class Label3D : public GeometryInstance3D {
    GODOT_STANDIN_ENGINE_CLASS(Label3D, GeometryInstance3D)

public:
    void set_text(const String& p_text) { text = p_text; }
    String get_text() const { return text; }
    void set_modulate(const Color& p_color) { modulate = p_color; }
    Color get_modulate() const { return modulate; }
    void set_outline_modulate(const Color& p_color) { outline_modulate = p_color; }
    Color get_outline_modulate() const { return outline_modulate; }
    void set_font_size(int32_t p_size) { font_size = p_size; }
    int32_t get_font_size() const { return font_size; }
    void set_pixel_size(float p_pixel_size) { pixel_size = p_pixel_size; }
    float get_pixel_size() const { return pixel_size; }

protected:
    static void _bind_methods();

private:
    String text;
    Color modulate = Color(1, 1, 1, 1);
    Color outline_modulate = Color(0, 0, 0, 1);
    int32_t font_size = 32;
    float pixel_size = 0.005f;
};

} // namespace godot
