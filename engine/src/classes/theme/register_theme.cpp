// Registers the theme resources (themes, fonts, style boxes), bases first.
#include <godot_cpp/classes/font.hpp>
#include <godot_cpp/classes/font_file.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/style_box_empty.hpp>
#include <godot_cpp/classes/style_box_flat.hpp>
#include <godot_cpp/classes/theme.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_theme_classes() {
    ClassDB::register_class<Theme>();
    ClassDB::register_abstract_class<Font>();
    ClassDB::register_class<FontFile>();
    ClassDB::register_abstract_class<StyleBox>();
    ClassDB::register_class<StyleBoxEmpty>();
    ClassDB::register_class<StyleBoxFlat>();
}

} // namespace godot::internal
