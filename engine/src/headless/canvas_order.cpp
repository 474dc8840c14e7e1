#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/canvas_order.hpp>

#include "node_access.hpp"

#include <algorithm>

namespace headless {

namespace {

struct DrawnItem {
    godot::CanvasItem* item;
    int64_t z;
};

// Tree order; a hidden item hides its CanvasItem subtree, a node that is no CanvasItem starts a new z chain.
void collect(godot::Node* p_node, int64_t p_parent_z, std::vector<DrawnItem>& r_items) {
    int64_t z = 0;
    if (auto* item = godot::Object::cast_to<godot::CanvasItem>(p_node)) {
        if (!item->is_visible_in_tree()) {
            return;
        }
        z = item->get_z_index() + (item->is_z_relative() ? p_parent_z : 0);
        r_items.push_back({item, z});
    }
    for (godot::Node* child : godot::internal::NodeAccess::children(p_node)) {
        collect(child, z, r_items);
    }
}

} // namespace

std::vector<godot::CanvasItem*> canvas_items_top_most_first(godot::Node* p_root) {
    std::vector<DrawnItem> items;
    if (p_root != nullptr) {
        collect(p_root, 0, items);
    }
    std::stable_sort(items.begin(), items.end(), [](const DrawnItem& a, const DrawnItem& b) { return a.z < b.z; });
    std::vector<godot::CanvasItem*> out;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        out.push_back(it->item);
    }
    return out;
}

std::vector<godot::Control*> controls_top_most_first(godot::Node* p_root) {
    std::vector<godot::Control*> out;
    for (godot::CanvasItem* item : canvas_items_top_most_first(p_root)) {
        if (auto* control = godot::Object::cast_to<godot::Control>(item)) {
            out.push_back(control);
        }
    }
    return out;
}

} // namespace headless
