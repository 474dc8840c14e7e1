#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"
#include "node_access.hpp"

namespace godot {

// Out of the tree or under a hidden parent only this item hears of it; otherwise the visible children hear too,
// and a hidden item emits "hidden" on its way.
void CanvasItem::set_visible(bool p_visible) {
    if (visible == p_visible) {
        return;
    }
    visible = p_visible;
    if (!p_visible) {
        // A hidden control, or one under this item, keeps neither the focus nor the mouse.
        internal::gui_canvas_item_hidden(this);
    }
    if (!parent_visible_in_tree) {
        notification(NOTIFICATION_VISIBILITY_CHANGED);
        return;
    }
    handle_visibility_change(p_visible);
}

void CanvasItem::handle_visibility_change(bool p_visible) {
    ObjectID self(get_instance_id());
    notification(NOTIFICATION_VISIBILITY_CHANGED);
    if (!p_visible) {
        emit_signal("hidden");
    }
    if (internal::object_db_get(self) != this) {
        return;
    }
    internal::NodeAccess::for_each_child<CanvasItem>(
        this, [p_visible](CanvasItem* p_item) { p_item->propagate_visibility_changed(p_visible); });
}

void CanvasItem::propagate_visibility_changed(bool p_parent_visible) {
    parent_visible_in_tree = p_parent_visible;
    if (!visible) {
        return;
    }
    handle_visibility_change(p_parent_visible);
}

bool CanvasItem::is_visible_in_tree() const { return is_inside_tree() && visible && parent_visible_in_tree; }

void CanvasItem::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_TREE: {
        const auto* parent_item = Object::cast_to<CanvasItem>(get_parent());
        parent_visible_in_tree = parent_item == nullptr || parent_item->is_visible_in_tree();
    } break;
    case NOTIFICATION_EXIT_TREE:
        parent_visible_in_tree = false;
        break;
    case NOTIFICATION_VISIBILITY_CHANGED:
        emit_signal("visibility_changed");
        break;
    default:
        break;
    }
}

void CanvasItem::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_visible", "visible"), &CanvasItem::set_visible);
    ClassDB::bind_method(D_METHOD("is_visible"), &CanvasItem::is_visible);
    ClassDB::bind_method(D_METHOD("is_visible_in_tree"), &CanvasItem::is_visible_in_tree);
    ClassDB::bind_method(D_METHOD("show"), &CanvasItem::show);
    ClassDB::bind_method(D_METHOD("hide"), &CanvasItem::hide);
    ClassDB::bind_method(D_METHOD("set_modulate", "modulate"), &CanvasItem::set_modulate);
    ClassDB::bind_method(D_METHOD("get_modulate"), &CanvasItem::get_modulate);
    ClassDB::bind_method(D_METHOD("set_self_modulate", "self_modulate"), &CanvasItem::set_self_modulate);
    ClassDB::bind_method(D_METHOD("get_self_modulate"), &CanvasItem::get_self_modulate);
    ClassDB::bind_method(D_METHOD("set_z_index", "z_index"), &CanvasItem::set_z_index);
    ClassDB::bind_method(D_METHOD("get_z_index"), &CanvasItem::get_z_index);
    ClassDB::bind_method(D_METHOD("set_z_as_relative", "enable"), &CanvasItem::set_z_as_relative);
    ClassDB::bind_method(D_METHOD("is_z_relative"), &CanvasItem::is_z_relative);
    ClassDB::bind_method(D_METHOD("queue_redraw"), &CanvasItem::queue_redraw);
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "visible"), "set_visible", "is_visible");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::COLOR, "modulate"), "set_modulate", "get_modulate");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::COLOR, "self_modulate"), "set_self_modulate",
                          "get_self_modulate");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::INT, "z_index"), "set_z_index", "get_z_index");
    ClassDB::add_property("CanvasItem", PropertyInfo(Variant::BOOL, "z_as_relative"), "set_z_as_relative",
                          "is_z_relative");
    ClassDB::add_signal("CanvasItem", MethodInfo("draw"));
    ClassDB::add_signal("CanvasItem", MethodInfo("visibility_changed"));
    ClassDB::add_signal("CanvasItem", MethodInfo("hidden"));
    ClassDB::add_signal("CanvasItem", MethodInfo("item_rect_changed"));
}

} // namespace godot
