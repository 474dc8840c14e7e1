#pragma once
// Stand-in only: the order in which the canvas items of a tree are drawn, for the input routing of controls
// and for pictures of the screen. Extension code never includes this.

#include <vector>

namespace godot {
class CanvasItem;
class Control;
class Node;
} // namespace godot

namespace headless {

// The canvas items under p_root (itself included) that are visible in the tree, the top-most first: the reverse
// of the drawing order. Items are drawn in tree order (a parent before its children, siblings in child order),
// stably sorted by their z index (a relative z index adds its CanvasItem parent's).
std::vector<godot::CanvasItem*> canvas_items_top_most_first(godot::Node* p_root);
// The same order, controls only.
std::vector<godot::Control*> controls_top_most_first(godot::Node* p_root);

} // namespace headless
