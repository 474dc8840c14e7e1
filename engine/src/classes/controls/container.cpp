/*
 * Base for the layout containers: it schedules sorting, lists the children to lay out, and places
 * each child inside a given rectangle. queue_sort posts at most one deferred sort_now while a sort
 * is pending. sort_now sends the pre-sort notification and signal, runs the subclass's
 * sort_children, then sends the sort notification and signal. Subclasses build their layouts on
 * sortable_children and fit_child_in_rect, and layout_child_changed refreshes the minimum size
 * before queuing a sort.
 */
#include <godot_cpp/classes/container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "control_layout.hpp"
#include "headless_internal.hpp"

#include <cmath>

namespace godot {

// A container passes the pointer on to its parent when no child takes it, as the engine's does.
Container::Container() { set_mouse_filter(MOUSE_FILTER_PASS); }

void Container::queue_sort() {
    // pending_sort merges requests: any number of calls before the deferred callback runs produce
    // one sort. Outside the tree nothing is queued.
    if (!is_inside_tree() || pending_sort) {
        return;
    }
    pending_sort = true;
    internal::push_deferred_native(ObjectID(get_instance_id()), [this] { sort_now(); });
}

void Container::sort_now() {
    // This is cleared first, so a queue_sort made by the pre-sort handlers or by sort_children
    // itself schedules another pass instead of being ignored.
    pending_sort = false;
    if (!is_inside_tree()) {
        return;
    }
    ObjectID self(get_instance_id());
    notification(NOTIFICATION_PRE_SORT_CHILDREN);
    emit_signal("pre_sort_children");
    // A handler may have freed the container. If its ID no longer resolves to this object, stop
    // before touching any members.
    if (internal::object_db_get(self) != this) {
        return;
    }
    sort_children();
    notification(NOTIFICATION_SORT_CHILDREN);
    if (internal::object_db_get(self) == this) {
        emit_signal("sort_children");
    }
}

void Container::layout_child_changed() {
    update_minimum_size();
    queue_sort();
}

std::vector<Control*> Container::sortable_children() const {
    std::vector<Control*> out;
    // Children come in child-index order, which is the order every subclass lays them out in.
    // Hidden children and non-Control nodes are left out.
    for (int32_t i = 0; i < get_child_count(); ++i) {
        auto* control = Object::cast_to<Control>(get_child(i));
        if (control != nullptr && control->is_visible()) {
            out.push_back(control);
        }
    }
    return out;
}

void Container::fit_child_in_rect(Control* p_child, const Rect2& p_rect) {
    ERR_FAIL_NULL(p_child);
    // The child must belong to this container. A null child or one with another parent is reported
    // and not placed.
    ERR_FAIL_COND(p_child->get_parent() != this);
    const Vector2 minimum = p_child->get_combined_minimum_size();
    const int64_t h_flags = p_child->get_h_size_flags();
    const int64_t v_flags = p_child->get_v_size_flags();
    Rect2 rect = p_rect;
    // Without SIZE_FILL the child keeps its minimum width. END is checked before CENTER: in a span
    // of 100 with a minimum of 30, END moves it 70 right, SHRINK_CENTER moves it 35, and neither
    // keeps it at the start.
    if ((h_flags & SIZE_FILL) == 0) {
        rect.size.x = minimum.x;
        if ((h_flags & SIZE_SHRINK_END) != 0) {
            rect.position.x += p_rect.size.x - minimum.x;
        } else if ((h_flags & SIZE_SHRINK_CENTER) != 0) {
            rect.position.x += std::floor((p_rect.size.x - minimum.x) / 2);
        }
    }
    if ((v_flags & SIZE_FILL) == 0) {
        rect.size.y = minimum.y;
        if ((v_flags & SIZE_SHRINK_END) != 0) {
            rect.position.y += p_rect.size.y - minimum.y;
        } else if ((v_flags & SIZE_SHRINK_CENTER) != 0) {
            rect.position.y += std::floor((p_rect.size.y - minimum.y) / 2);
        }
    }
    internal::ControlLayoutAccess::set_rect(p_child, rect);
    // Rotation and scale are reset so the child's drawn area matches the rect exactly.
    p_child->set_rotation(0);
    p_child->set_scale(Vector2(1, 1));
}

void Container::_bind_methods() {
    ClassDB::bind_method(D_METHOD("queue_sort"), &Container::queue_sort);
    ClassDB::bind_method(D_METHOD("fit_child_in_rect", "child", "rect"), &Container::fit_child_in_rect);
    ClassDB::add_signal("Container", MethodInfo("pre_sort_children"));
    ClassDB::add_signal("Container", MethodInfo("sort_children"));
}

} // namespace godot
