#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/color.hpp>

#include <map>
#include <utility>

namespace godot {

class Font;
class StyleBox;

// Colours, constants, font sizes, fonts and style boxes by theme type ("Label") and name ("font_color").
class Theme : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(Theme, Resource)

public:
    void set_color(const StringName& p_name, const StringName& p_theme_type, const Color& p_color);
    Color get_color(const StringName& p_name, const StringName& p_theme_type) const;
    bool has_color(const StringName& p_name, const StringName& p_theme_type) const;
    void clear_color(const StringName& p_name, const StringName& p_theme_type);
    void set_constant(const StringName& p_name, const StringName& p_theme_type, int32_t p_constant);
    int32_t get_constant(const StringName& p_name, const StringName& p_theme_type) const;
    bool has_constant(const StringName& p_name, const StringName& p_theme_type) const;
    void clear_constant(const StringName& p_name, const StringName& p_theme_type);
    void set_font_size(const StringName& p_name, const StringName& p_theme_type, int32_t p_font_size);
    // The item, or the theme's default font size when it has none (-1 when that is unset too).
    int32_t get_font_size(const StringName& p_name, const StringName& p_theme_type) const;
    bool has_font_size(const StringName& p_name, const StringName& p_theme_type) const;
    void clear_font_size(const StringName& p_name, const StringName& p_theme_type);
    void set_stylebox(const StringName& p_name, const StringName& p_theme_type, const Ref<StyleBox>& p_style);
    Ref<StyleBox> get_stylebox(const StringName& p_name, const StringName& p_theme_type) const;
    bool has_stylebox(const StringName& p_name, const StringName& p_theme_type) const;
    void clear_stylebox(const StringName& p_name, const StringName& p_theme_type);
    void set_font(const StringName& p_name, const StringName& p_theme_type, const Ref<Font>& p_font);
    Ref<Font> get_font(const StringName& p_name, const StringName& p_theme_type) const;
    bool has_font(const StringName& p_name, const StringName& p_theme_type) const;
    void clear_font(const StringName& p_name, const StringName& p_theme_type);
    void set_default_font_size(int32_t p_font_size) { default_font_size = p_font_size; }
    int32_t get_default_font_size() const { return default_font_size; }
    bool has_default_font_size() const { return default_font_size > 0; }
    void clear();

protected:
    static void _bind_methods();

private:
    using Key = std::pair<String, String>; // theme type, item name
    static Key key(const StringName& p_name, const StringName& p_theme_type);

    std::map<Key, Color> colors;
    std::map<Key, int32_t> constants;
    std::map<Key, int32_t> font_sizes;
    std::map<Key, Ref<RefCounted>> styleboxes; // StyleBoxes, held by their base
    std::map<Key, Ref<RefCounted>> fonts;      // Fonts, held by their base
    int32_t default_font_size = -1;
};

} // namespace godot
