#include <godot_cpp/classes/font.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/theme.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot {

namespace {

template <typename Map>
bool has_item(const Map& p_map, const std::pair<String, String>& p_key) {
    return p_map.find(p_key) != p_map.end();
}

// "Type/colors/name" and its kin, as scenes and theme files store the items.
struct ItemPath {
    StringName type;
    String kind;
    StringName name;
};

bool split_item_path(const StringName& p_property, ItemPath& r_path) {
    PackedStringArray parts = String(p_property).split("/");
    if (parts.size() != 3) {
        return false;
    }
    r_path = {StringName(parts[0]), parts[1], StringName(parts[2])};
    return true;
}

bool set_theme_item(Object* p_object, const StringName& p_property, const Variant& p_value) {
    auto* theme = Object::cast_to<Theme>(p_object);
    ItemPath path;
    if (theme == nullptr || !split_item_path(p_property, path)) {
        return false;
    }
    if (path.kind == "colors") {
        theme->set_color(path.name, path.type, p_value);
    } else if (path.kind == "constants") {
        theme->set_constant(path.name, path.type, static_cast<int32_t>(static_cast<int64_t>(p_value)));
    } else if (path.kind == "font_sizes") {
        theme->set_font_size(path.name, path.type, static_cast<int32_t>(static_cast<int64_t>(p_value)));
    } else if (path.kind == "styles") {
        theme->set_stylebox(path.name, path.type, Ref<StyleBox>(p_value));
    } else if (path.kind == "fonts") {
        theme->set_font(path.name, path.type, Ref<Font>(p_value));
    } else if (path.kind == "icons") {
        // Icons are not kept: the headless engine draws none.
    } else {
        return false;
    }
    return true;
}

bool get_theme_item(const Object* p_object, const StringName& p_property, Variant& r_value) {
    const auto* theme = Object::cast_to<Theme>(p_object);
    ItemPath path;
    if (theme == nullptr || !split_item_path(p_property, path)) {
        return false;
    }
    if (path.kind == "colors" && theme->has_color(path.name, path.type)) {
        r_value = theme->get_color(path.name, path.type);
    } else if (path.kind == "constants" && theme->has_constant(path.name, path.type)) {
        r_value = theme->get_constant(path.name, path.type);
    } else if (path.kind == "font_sizes" && theme->has_font_size(path.name, path.type)) {
        r_value = theme->get_font_size(path.name, path.type);
    } else if (path.kind == "styles" && theme->has_stylebox(path.name, path.type)) {
        r_value = theme->get_stylebox(path.name, path.type);
    } else if (path.kind == "fonts" && theme->has_font(path.name, path.type)) {
        r_value = theme->get_font(path.name, path.type);
    } else {
        return false;
    }
    return true;
}

} // namespace

Theme::Key Theme::key(const StringName& p_name, const StringName& p_theme_type) {
    return {String(p_theme_type), String(p_name)};
}

void Theme::set_color(const StringName& p_name, const StringName& p_theme_type, const Color& p_color) {
    colors[key(p_name, p_theme_type)] = p_color;
}

Color Theme::get_color(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = colors.find(key(p_name, p_theme_type));
    return it != colors.end() ? it->second : Color();
}

bool Theme::has_color(const StringName& p_name, const StringName& p_theme_type) const {
    return has_item(colors, key(p_name, p_theme_type));
}

void Theme::clear_color(const StringName& p_name, const StringName& p_theme_type) {
    colors.erase(key(p_name, p_theme_type));
}

void Theme::set_constant(const StringName& p_name, const StringName& p_theme_type, int32_t p_constant) {
    constants[key(p_name, p_theme_type)] = p_constant;
}

int32_t Theme::get_constant(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = constants.find(key(p_name, p_theme_type));
    return it != constants.end() ? it->second : 0;
}

bool Theme::has_constant(const StringName& p_name, const StringName& p_theme_type) const {
    return has_item(constants, key(p_name, p_theme_type));
}

void Theme::clear_constant(const StringName& p_name, const StringName& p_theme_type) {
    constants.erase(key(p_name, p_theme_type));
}

void Theme::set_font_size(const StringName& p_name, const StringName& p_theme_type, int32_t p_font_size) {
    font_sizes[key(p_name, p_theme_type)] = p_font_size;
}

int32_t Theme::get_font_size(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = font_sizes.find(key(p_name, p_theme_type));
    if (it != font_sizes.end() && it->second > 0) {
        return it->second;
    }
    return default_font_size;
}

bool Theme::has_font_size(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = font_sizes.find(key(p_name, p_theme_type));
    return it != font_sizes.end() && it->second > 0;
}

void Theme::clear_font_size(const StringName& p_name, const StringName& p_theme_type) {
    font_sizes.erase(key(p_name, p_theme_type));
}

void Theme::set_stylebox(const StringName& p_name, const StringName& p_theme_type, const Ref<StyleBox>& p_style) {
    styleboxes[key(p_name, p_theme_type)] = Ref<RefCounted>(p_style.ptr());
}

Ref<StyleBox> Theme::get_stylebox(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = styleboxes.find(key(p_name, p_theme_type));
    return it != styleboxes.end() ? Ref<StyleBox>(Object::cast_to<StyleBox>(it->second.ptr())) : Ref<StyleBox>();
}

bool Theme::has_stylebox(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = styleboxes.find(key(p_name, p_theme_type));
    return it != styleboxes.end() && it->second.is_valid();
}

void Theme::clear_stylebox(const StringName& p_name, const StringName& p_theme_type) {
    styleboxes.erase(key(p_name, p_theme_type));
}

void Theme::set_font(const StringName& p_name, const StringName& p_theme_type, const Ref<Font>& p_font) {
    fonts[key(p_name, p_theme_type)] = Ref<RefCounted>(p_font.ptr());
}

Ref<Font> Theme::get_font(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = fonts.find(key(p_name, p_theme_type));
    return it != fonts.end() ? Ref<Font>(Object::cast_to<Font>(it->second.ptr())) : Ref<Font>();
}

bool Theme::has_font(const StringName& p_name, const StringName& p_theme_type) const {
    auto it = fonts.find(key(p_name, p_theme_type));
    return it != fonts.end() && it->second.is_valid();
}

void Theme::clear_font(const StringName& p_name, const StringName& p_theme_type) {
    fonts.erase(key(p_name, p_theme_type));
}

void Theme::clear() {
    fonts.clear();
    colors.clear();
    constants.clear();
    font_sizes.clear();
    styleboxes.clear();
}

void Theme::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_color", "name", "theme_type", "color"), &Theme::set_color);
    ClassDB::bind_method(D_METHOD("get_color", "name", "theme_type"), &Theme::get_color);
    ClassDB::bind_method(D_METHOD("has_color", "name", "theme_type"), &Theme::has_color);
    ClassDB::bind_method(D_METHOD("clear_color", "name", "theme_type"), &Theme::clear_color);
    ClassDB::bind_method(D_METHOD("set_constant", "name", "theme_type", "constant"), &Theme::set_constant);
    ClassDB::bind_method(D_METHOD("get_constant", "name", "theme_type"), &Theme::get_constant);
    ClassDB::bind_method(D_METHOD("has_constant", "name", "theme_type"), &Theme::has_constant);
    ClassDB::bind_method(D_METHOD("clear_constant", "name", "theme_type"), &Theme::clear_constant);
    ClassDB::bind_method(D_METHOD("set_font_size", "name", "theme_type", "font_size"), &Theme::set_font_size);
    ClassDB::bind_method(D_METHOD("get_font_size", "name", "theme_type"), &Theme::get_font_size);
    ClassDB::bind_method(D_METHOD("has_font_size", "name", "theme_type"), &Theme::has_font_size);
    ClassDB::bind_method(D_METHOD("clear_font_size", "name", "theme_type"), &Theme::clear_font_size);
    ClassDB::bind_method(D_METHOD("set_stylebox", "name", "theme_type", "texture"), &Theme::set_stylebox);
    ClassDB::bind_method(D_METHOD("get_stylebox", "name", "theme_type"), &Theme::get_stylebox);
    ClassDB::bind_method(D_METHOD("has_stylebox", "name", "theme_type"), &Theme::has_stylebox);
    ClassDB::bind_method(D_METHOD("clear_stylebox", "name", "theme_type"), &Theme::clear_stylebox);
    ClassDB::bind_method(D_METHOD("set_font", "name", "theme_type", "font"), &Theme::set_font);
    ClassDB::bind_method(D_METHOD("get_font", "name", "theme_type"), &Theme::get_font);
    ClassDB::bind_method(D_METHOD("has_font", "name", "theme_type"), &Theme::has_font);
    ClassDB::bind_method(D_METHOD("clear_font", "name", "theme_type"), &Theme::clear_font);
    ClassDB::bind_method(D_METHOD("set_default_font_size", "font_size"), &Theme::set_default_font_size);
    ClassDB::bind_method(D_METHOD("get_default_font_size"), &Theme::get_default_font_size);
    ClassDB::bind_method(D_METHOD("has_default_font_size"), &Theme::has_default_font_size);
    ClassDB::bind_method(D_METHOD("clear"), &Theme::clear);
    ClassDB::add_property("Theme", PropertyInfo(Variant::INT, "default_font_size"), "set_default_font_size",
                          "get_default_font_size");
    internal::add_dynamic_property_handler("Theme", &set_theme_item, &get_theme_item);
}

} // namespace godot
