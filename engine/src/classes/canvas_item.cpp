#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "gui/gui_input.hpp"

namespace godot {

void CanvasItem::set_visible(bool p_visible) {
    if (visible == p_visible) {
        return;
    }
    visible = p_visible;
    if (!p_visible) {
        // A hidden control, or one under this item, keeps neither the focus nor the mouse.
        internal::gui_canvas_item_hidden(this);
    }
    emit_signal("visibility_changed");
    emit_signal(p_visible ? "draw" : "hidden");
}

bool CanvasItem::is_visible_in_tree() const {
    if (!is_inside_tree()) {
        return false;
    }
    for (const Node* n = this; n != nullptr; n = n->get_parent()) {
        if (const auto* item = Object::cast_to<CanvasItem>(n)) {
            if (!item->is_visible()) {
                return false;
            }
        }
    }
    return true;
}

void CanvasItem::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_visible", "visible"), &CanvasItem::set_visible);
    ClassDB::bind_method(D_METHOD("is_visible"), &CanvasItem::is_visible);
    ClassDB::bind_method(D_METHOD("show"), &CanvasItem::show);
    ClassDB::bind_method(D_METHOD("hide"), &CanvasItem::hide);
    ClassDB::bind_method(D_METHOD("set_modulate", "modulate"), &CanvasItem::set_modulate);
    ClassDB::bind_method(D_METHOD("get_modulate"), &CanvasItem::get_modulate);
    ClassDB::bind_method(D_METHOD("set_self_modulate", "self_modulate"), &CanvasItem::set_self_modulate);
    ClassDB::bind_method(D_METHOD("get_self_modulate"), &CanvasItem::get_self_modulate);
    ClassDB::bind_method(D_METHOD("set_z_index", "z_index"), &CanvasItem::set_z_index);
    ClassDB::bind_method(D_METHOD("get_z_index"), &CanvasItem::get_z_index);
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::COLOR, "self_modulate"), "set_self_modulate",
                          "get_self_modulate");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::INT, "z_index"), "set_z_index", "get_z_index");
    ClassDB::add_signal("CanvasItem", MethodInfo("draw"));
    ClassDB::add_signal("CanvasItem", MethodInfo("visibility_changed"));
    ClassDB::add_signal("CanvasItem", MethodInfo("hidden"));
}

} // namespace godot
