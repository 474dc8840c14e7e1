#include <godot_cpp/classes/style_box_flat.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>

namespace godot {

void StyleBoxFlat::set_border_width(Side p_margin, int32_t p_width) {
    ERR_FAIL_INDEX(static_cast<int>(p_margin), 4);
    border_widths[p_margin] = std::max(p_width, 0);
}

void StyleBoxFlat::set_border_width_all(int32_t p_width) {
    for (int side = 0; side < 4; ++side) {
        set_border_width(static_cast<Side>(side), p_width);
    }
}

void StyleBoxFlat::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_bg_color", "color"), &StyleBoxFlat::set_bg_color);
    ClassDB::bind_method(D_METHOD("get_bg_color"), &StyleBoxFlat::get_bg_color);
    ClassDB::bind_method(D_METHOD("set_border_color", "color"), &StyleBoxFlat::set_border_color);
    ClassDB::bind_method(D_METHOD("get_border_color"), &StyleBoxFlat::get_border_color);
    ClassDB::bind_method(D_METHOD("set_border_width", "margin", "width"), &StyleBoxFlat::set_border_width);
    ClassDB::bind_method(D_METHOD("get_border_width", "margin"), &StyleBoxFlat::get_border_width);
    ClassDB::bind_method(D_METHOD("set_border_width_all", "width"), &StyleBoxFlat::set_border_width_all);
    ClassDB::bind_method(D_METHOD("_set_border_width_left", "width"), &StyleBoxFlat::set_border_width_left);
    ClassDB::bind_method(D_METHOD("_set_border_width_top", "width"), &StyleBoxFlat::set_border_width_top);
    ClassDB::bind_method(D_METHOD("_set_border_width_right", "width"), &StyleBoxFlat::set_border_width_right);
    ClassDB::bind_method(D_METHOD("_set_border_width_bottom", "width"), &StyleBoxFlat::set_border_width_bottom);
    ClassDB::bind_method(D_METHOD("_get_border_width_left"), &StyleBoxFlat::get_border_width_left);
    ClassDB::bind_method(D_METHOD("_get_border_width_top"), &StyleBoxFlat::get_border_width_top);
    ClassDB::bind_method(D_METHOD("_get_border_width_right"), &StyleBoxFlat::get_border_width_right);
    ClassDB::bind_method(D_METHOD("_get_border_width_bottom"), &StyleBoxFlat::get_border_width_bottom);
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::COLOR, "bg_color"), "set_bg_color", "get_bg_color");
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::COLOR, "border_color"), "set_border_color",
                          "get_border_color");
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::INT, "border_width_left"), "_set_border_width_left",
                          "_get_border_width_left");
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::INT, "border_width_top"), "_set_border_width_top",
                          "_get_border_width_top");
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::INT, "border_width_right"), "_set_border_width_right",
                          "_get_border_width_right");
    ClassDB::add_property("StyleBoxFlat", PropertyInfo(Variant::INT, "border_width_bottom"), "_set_border_width_bottom",
                          "_get_border_width_bottom");
}

} // namespace godot
