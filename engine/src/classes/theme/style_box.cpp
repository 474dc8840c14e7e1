#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

void StyleBox::set_content_margin(Side p_margin, float p_offset) {
    ERR_FAIL_INDEX(static_cast<int>(p_margin), 4);
    content_margins[p_margin] = p_offset;
}

float StyleBox::get_content_margin(Side p_margin) const {
    ERR_FAIL_INDEX_V(static_cast<int>(p_margin), 4, 0.0f);
    return content_margins[p_margin];
}

void StyleBox::set_content_margin_all(float p_offset) {
    for (float& margin : content_margins) {
        margin = p_offset;
    }
}

float StyleBox::get_margin(Side p_margin) const {
    ERR_FAIL_INDEX_V(static_cast<int>(p_margin), 4, 0.0f);
    return content_margins[p_margin] < 0 ? style_margin(p_margin) : content_margins[p_margin];
}

Vector2 StyleBox::get_minimum_size() const {
    return Vector2(get_margin(SIDE_LEFT) + get_margin(SIDE_RIGHT), get_margin(SIDE_TOP) + get_margin(SIDE_BOTTOM));
}

void StyleBox::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_content_margin", "margin", "offset"), &StyleBox::set_content_margin);
    ClassDB::bind_method(D_METHOD("get_content_margin", "margin"), &StyleBox::get_content_margin);
    ClassDB::bind_method(D_METHOD("set_content_margin_all", "offset"), &StyleBox::set_content_margin_all);
    ClassDB::bind_method(D_METHOD("get_margin", "margin"), &StyleBox::get_margin);
    ClassDB::bind_method(D_METHOD("get_minimum_size"), &StyleBox::get_minimum_size);
    ClassDB::bind_method(D_METHOD("_set_content_margin_left", "offset"), &StyleBox::set_content_margin_left);
    ClassDB::bind_method(D_METHOD("_set_content_margin_top", "offset"), &StyleBox::set_content_margin_top);
    ClassDB::bind_method(D_METHOD("_set_content_margin_right", "offset"), &StyleBox::set_content_margin_right);
    ClassDB::bind_method(D_METHOD("_set_content_margin_bottom", "offset"), &StyleBox::set_content_margin_bottom);
    ClassDB::bind_method(D_METHOD("_get_content_margin_left"), &StyleBox::get_content_margin_left);
    ClassDB::bind_method(D_METHOD("_get_content_margin_top"), &StyleBox::get_content_margin_top);
    ClassDB::bind_method(D_METHOD("_get_content_margin_right"), &StyleBox::get_content_margin_right);
    ClassDB::bind_method(D_METHOD("_get_content_margin_bottom"), &StyleBox::get_content_margin_bottom);
    ClassDB::add_property("StyleBox", PropertyInfo(Variant::FLOAT, "content_margin_left"), "_set_content_margin_left",
                          "_get_content_margin_left");
    ClassDB::add_property("StyleBox", PropertyInfo(Variant::FLOAT, "content_margin_top"), "_set_content_margin_top",
                          "_get_content_margin_top");
    ClassDB::add_property("StyleBox", PropertyInfo(Variant::FLOAT, "content_margin_right"), "_set_content_margin_right",
                          "_get_content_margin_right");
    ClassDB::add_property("StyleBox", PropertyInfo(Variant::FLOAT, "content_margin_bottom"),
                          "_set_content_margin_bottom", "_get_content_margin_bottom");
}

} // namespace godot
