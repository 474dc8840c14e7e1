#pragma once
// The map of the 3D world under a screenshot's controls (see headless/screenshot.hpp).

#include <headless/screenshot.hpp>

#include <cairo.h>

#include <optional>

namespace godot {
class Node;
} // namespace godot

namespace headless::screenshot_internal {

// The view of the world under p_root in a picture of p_width x p_height
// pixels; nothing when the tree holds no static body and no current camera.
std::optional<WorldView> view_of(godot::Node* p_root, double p_width, double p_height);

// Draws the map of the world under p_root into the whole picture: the sea,
// the static bodies, the hit areas of the node holding the current camera,
// gold, spears, enemies and characters with their names.
void draw_world(cairo_t* p_cr, godot::Node* p_root, const WorldView& p_view, const WorldLegend& p_legend);

} // namespace headless::screenshot_internal
