#include "world_picture.hpp"

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/cylinder_shape3d.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace headless::screenshot_internal {

namespace {

// The map's own colours.
const godot::Color SEA(0.16, 0.33, 0.5, 1.0);
const godot::Color GROUND(0.33, 0.55, 0.25, 1.0);
const godot::Color GROUND_EDGE(0.2, 0.36, 0.15, 1.0);
const godot::Color HIT_AREA(1.0, 1.0, 1.0, 0.2);
const godot::Color HIT_AREA_EDGE(1.0, 1.0, 1.0, 0.7);
const godot::Color GOLD(1.0, 0.84, 0.0, 1.0);
const godot::Color GOLD_EDGE(0.45, 0.35, 0.0, 1.0);
const godot::Color SPEAR(0.8, 0.82, 0.88, 1.0);
const godot::Color OUTLINE(0.05, 0.05, 0.05, 1.0);
const godot::Color NAME(1.0, 1.0, 1.0, 1.0);
// Enemies by kind: circle, triangle, square.
const std::array<godot::Color, 3> ENEMY_COLOURS = {
    godot::Color(0.9, 0.4, 0.65, 1.0), godot::Color(0.45, 0.25, 0.65, 1.0), godot::Color(0.8, 0.5, 0.15, 1.0)};
// Players by id: red, blue, cyan, white, orange, magenta.
const std::array<godot::Color, 6> PLAYER_COLOURS = {
    godot::Color(0.9, 0.2, 0.2, 1.0),    godot::Color(0.25, 0.45, 1.0, 1.0), godot::Color(0.1, 0.85, 0.85, 1.0),
    godot::Color(0.95, 0.95, 0.95, 1.0), godot::Color(1.0, 0.55, 0.1, 1.0),  godot::Color(0.85, 0.3, 0.9, 1.0)};

// The share of the picture left free around the island, on each side.
constexpr double MARGIN = 0.03;
// The span shown around the camera's target where there is no static body.
constexpr double SPAN_WITHOUT_GROUND = 40.0;
// Marks smaller than this (in pixels) are drawn at this size, so each stays visible.
constexpr double CHARACTER_MIN_RADIUS = 9.0;
constexpr double ENEMY_MIN_RADIUS = 7.0;
constexpr double GOLD_RADIUS = 6.0;
constexpr double SPEAR_RADIUS = 5.0;
constexpr double NAME_FONT_SIZE = 13.0;

void set_colour(cairo_t* p_cr, const godot::Color& p_colour) {
    cairo_set_source_rgba(p_cr, p_colour.r, p_colour.g, p_colour.b, p_colour.a);
}

// What a collision shape covers on the ground: a polygon (boxes) or a circle
// (spheres, and capsules and cylinders standing upright), in world x and z.
struct Footprint {
    std::vector<godot::Vector2> corners; // a polygon when not empty
    godot::Vector2 centre;
    double radius = 0.0;

    void extend(double& r_min_x, double& r_min_z, double& r_max_x, double& r_max_z) const {
        if (!corners.empty()) {
            for (const godot::Vector2& c : corners) {
                r_min_x = std::min<double>(r_min_x, c.x);
                r_max_x = std::max<double>(r_max_x, c.x);
                r_min_z = std::min<double>(r_min_z, c.y);
                r_max_z = std::max<double>(r_max_z, c.y);
            }
            return;
        }
        r_min_x = std::min(r_min_x, centre.x - radius);
        r_max_x = std::max(r_max_x, centre.x + radius);
        r_min_z = std::min(r_min_z, centre.y - radius);
        r_max_z = std::max(r_max_z, centre.y + radius);
    }
};

std::optional<Footprint> footprint_of(const godot::CollisionShape3D* p_shape) {
    if (p_shape->is_disabled()) {
        return std::nullopt;
    }
    const godot::Ref<godot::Shape3D> shape = p_shape->get_shape();
    if (shape.is_null()) {
        return std::nullopt;
    }
    const godot::Transform3D at = p_shape->get_global_transform();
    Footprint footprint;
    footprint.centre = godot::Vector2(at.origin.x, at.origin.z);
    if (const auto* box = godot::Object::cast_to<godot::BoxShape3D>(shape.ptr())) {
        const godot::Vector3 half = box->get_size() * 0.5f;
        for (const auto& [sx, sz] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
            const godot::Vector3 corner = at.xform(godot::Vector3(half.x * sx, 0, half.z * sz));
            footprint.corners.emplace_back(corner.x, corner.z);
        }
        return footprint;
    }
    if (const auto* sphere = godot::Object::cast_to<godot::SphereShape3D>(shape.ptr())) {
        footprint.radius = sphere->get_radius();
    } else if (const auto* capsule = godot::Object::cast_to<godot::CapsuleShape3D>(shape.ptr())) {
        footprint.radius = capsule->get_radius();
    } else if (const auto* cylinder = godot::Object::cast_to<godot::CylinderShape3D>(shape.ptr())) {
        footprint.radius = cylinder->get_radius();
    } else {
        return std::nullopt;
    }
    return footprint;
}

// The footprints of a node's own collision shapes (its CollisionShape3D children).
std::vector<Footprint> footprints_under(const godot::Node* p_node) {
    std::vector<Footprint> found;
    for (int32_t i = 0; i < p_node->get_child_count(); ++i) {
        if (const auto* shape = godot::Object::cast_to<godot::CollisionShape3D>(p_node->get_child(i))) {
            if (auto footprint = footprint_of(shape)) {
                found.push_back(std::move(*footprint));
            }
        }
    }
    return found;
}

// The largest radius among a node's round footprints, or p_default.
double radius_of(const godot::Node* p_node, double p_default) {
    double radius = 0.0;
    for (const Footprint& footprint : footprints_under(p_node)) {
        if (footprint.corners.empty()) {
            radius = std::max(radius, footprint.radius);
        }
    }
    return radius > 0.0 ? radius : p_default;
}

bool is_of(const godot::Object* p_object, const std::string& p_class) {
    return !p_class.empty() && p_object->is_class(godot::String::utf8(p_class.c_str()));
}

// Every visible 3D node under p_root in tree order (a hidden node hides what it holds).
void collect(godot::Node* p_node, std::vector<godot::Node3D*>& r_nodes) {
    for (int32_t i = 0; i < p_node->get_child_count(); ++i) {
        godot::Node* child = p_node->get_child(i);
        auto* node3d = godot::Object::cast_to<godot::Node3D>(child);
        if (node3d != nullptr) {
            if (!node3d->is_visible()) {
                continue;
            }
            r_nodes.push_back(node3d);
        }
        collect(child, r_nodes);
    }
}

godot::Camera3D* current_camera(godot::Node* p_root) {
    godot::Viewport* viewport = p_root->get_viewport();
    return viewport != nullptr ? viewport->get_camera_3d() : nullptr;
}

struct Painter {
    cairo_t* cr;
    const WorldView& view;

    godot::Vector2 at(const godot::Vector3& p_point) const { return view.to_picture(p_point); }
    godot::Vector2 at(const godot::Vector2& p_ground) const {
        return view.to_picture(godot::Vector3(p_ground.x, 0, p_ground.y));
    }

    void fill_and_stroke(const godot::Color& p_fill, const godot::Color& p_edge, double p_width) {
        set_colour(cr, p_fill);
        cairo_fill_preserve(cr);
        set_colour(cr, p_edge);
        cairo_set_line_width(cr, p_width);
        cairo_stroke(cr);
    }

    void footprint(const Footprint& p_footprint, const godot::Color& p_fill, const godot::Color& p_edge) {
        if (p_footprint.corners.empty()) {
            const godot::Vector2 c = at(p_footprint.centre);
            cairo_new_path(cr);
            cairo_arc(cr, c.x, c.y, p_footprint.radius * view.pixels_per_unit, 0, 2 * M_PI);
        } else {
            cairo_new_path(cr);
            for (const godot::Vector2& corner : p_footprint.corners) {
                const godot::Vector2 c = at(corner);
                cairo_line_to(cr, c.x, c.y);
            }
            cairo_close_path(cr);
        }
        fill_and_stroke(p_fill, p_edge, 1.5);
    }

    // A mark of radius p_radius pixels around p_centre: 0 circle, 1 triangle, 2 square.
    void mark(const godot::Vector2& p_centre, double p_radius, int p_kind, const godot::Color& p_fill) {
        cairo_new_path(cr);
        switch (p_kind) {
        case 1:
            cairo_move_to(cr, p_centre.x, p_centre.y - p_radius * 1.2);
            cairo_line_to(cr, p_centre.x + p_radius * 1.1, p_centre.y + p_radius * 0.8);
            cairo_line_to(cr, p_centre.x - p_radius * 1.1, p_centre.y + p_radius * 0.8);
            cairo_close_path(cr);
            break;
        case 2:
            cairo_rectangle(cr, p_centre.x - p_radius, p_centre.y - p_radius, 2 * p_radius, 2 * p_radius);
            break;
        default:
            cairo_arc(cr, p_centre.x, p_centre.y, p_radius, 0, 2 * M_PI);
            break;
        }
        fill_and_stroke(p_fill, OUTLINE, 1.5);
    }

    void gold(const godot::Vector2& p_centre) {
        cairo_new_path(cr);
        cairo_move_to(cr, p_centre.x, p_centre.y - GOLD_RADIUS);
        cairo_line_to(cr, p_centre.x + GOLD_RADIUS, p_centre.y);
        cairo_line_to(cr, p_centre.x, p_centre.y + GOLD_RADIUS);
        cairo_line_to(cr, p_centre.x - GOLD_RADIUS, p_centre.y);
        cairo_close_path(cr);
        fill_and_stroke(GOLD, GOLD_EDGE, 1.0);
    }

    void spear(const godot::Vector2& p_centre) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (const auto& [colour, width] : {std::pair{OUTLINE, 5.0}, std::pair{SPEAR, 3.0}}) {
            cairo_new_path(cr);
            cairo_move_to(cr, p_centre.x - SPEAR_RADIUS, p_centre.y - SPEAR_RADIUS);
            cairo_line_to(cr, p_centre.x + SPEAR_RADIUS, p_centre.y + SPEAR_RADIUS);
            cairo_move_to(cr, p_centre.x + SPEAR_RADIUS, p_centre.y - SPEAR_RADIUS);
            cairo_line_to(cr, p_centre.x - SPEAR_RADIUS, p_centre.y + SPEAR_RADIUS);
            set_colour(cr, colour);
            cairo_set_line_width(cr, width);
            cairo_stroke(cr);
        }
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }

    // A disc facing p_facing (a direction on the ground), with a notch to show which way.
    void character(const godot::Vector2& p_centre, double p_radius, const godot::Vector2& p_facing,
                   const godot::Color& p_fill) {
        cairo_new_path(cr);
        cairo_arc(cr, p_centre.x, p_centre.y, p_radius, 0, 2 * M_PI);
        fill_and_stroke(p_fill, OUTLINE, 2.0);
        if (p_facing.length() > 0) {
            const godot::Vector2 way = p_facing.normalized();
            const godot::Vector2 from = p_centre + way * static_cast<float>(p_radius * 0.5);
            const godot::Vector2 tip = p_centre + way * static_cast<float>(p_radius + 5);
            cairo_new_path(cr);
            cairo_move_to(cr, from.x, from.y);
            cairo_line_to(cr, tip.x, tip.y);
            set_colour(cr, OUTLINE);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
    }

    // White text with a dark outline, centred above the disc at p_centre of
    // radius p_radius, or below it (and further down) where a name placed
    // before would be overlapped.
    void name(const std::string& p_text, const godot::Vector2& p_centre, double p_radius,
              std::vector<std::array<double, 4>>& r_placed) {
        if (p_text.empty()) {
            return;
        }
        cairo_select_font_face(cr, SCREENSHOT_FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, NAME_FONT_SIZE);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, p_text.c_str(), &extents);
        const double left = p_centre.x - extents.x_advance / 2;
        const double height = NAME_FONT_SIZE + 2;
        // The baselines to try: above the disc, then below it, then lower still.
        double baseline = p_centre.y - p_radius - 5;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::array<double, 4> box = {left, baseline - NAME_FONT_SIZE, left + extents.x_advance, baseline + 2};
            bool overlaps = false;
            for (const auto& other : r_placed) {
                overlaps =
                    overlaps || (box[0] < other[2] && other[0] < box[2] && box[1] < other[3] && other[1] < box[3]);
            }
            if (!overlaps) {
                break;
            }
            baseline = attempt == 0 ? p_centre.y + p_radius + 5 + NAME_FONT_SIZE : baseline + height;
        }
        r_placed.push_back({left, baseline - NAME_FONT_SIZE, left + extents.x_advance, baseline + 2});
        cairo_new_path(cr);
        cairo_move_to(cr, left, baseline);
        cairo_text_path(cr, p_text.c_str());
        set_colour(cr, OUTLINE);
        cairo_set_line_width(cr, 3.0);
        cairo_stroke_preserve(cr);
        set_colour(cr, NAME);
        cairo_fill(cr);
    }
};

std::string label_text(const godot::Node* p_node) {
    for (int32_t i = 0; i < p_node->get_child_count(); ++i) {
        if (const auto* label = godot::Object::cast_to<godot::Label3D>(p_node->get_child(i))) {
            return label->get_text().utf8().get_data();
        }
    }
    return std::string();
}

int enemy_kind(const godot::Object* p_enemy, const std::string& p_property) {
    if (p_property.empty()) {
        return 0;
    }
    const godot::Variant kind = p_enemy->get(godot::StringName(godot::String::utf8(p_property.c_str())));
    if (kind.get_type() != godot::Variant::INT && kind.get_type() != godot::Variant::FLOAT) {
        return 0;
    }
    const int64_t value = static_cast<int64_t>(kind);
    return static_cast<int>(((value % 3) + 3) % 3);
}

} // namespace

std::optional<WorldView> view_of(godot::Node* p_root, double p_width, double p_height) {
    std::vector<godot::Node3D*> nodes;
    collect(p_root, nodes);
    double min_x = std::numeric_limits<double>::max();
    double min_z = min_x;
    double max_x = std::numeric_limits<double>::lowest();
    double max_z = max_x;
    for (godot::Node3D* node : nodes) {
        if (godot::Object::cast_to<godot::StaticBody3D>(node) == nullptr) {
            continue;
        }
        for (const Footprint& footprint : footprints_under(node)) {
            footprint.extend(min_x, min_z, max_x, max_z);
        }
    }
    WorldView view;
    view.width = p_width;
    view.height = p_height;
    if (min_x > max_x) {
        godot::Camera3D* camera = current_camera(p_root);
        if (camera == nullptr || !camera->is_inside_tree()) {
            return std::nullopt;
        }
        const auto* holder = godot::Object::cast_to<godot::Node3D>(camera->get_parent());
        const godot::Vector3 target = holder != nullptr ? holder->get_global_position() : camera->get_global_position();
        min_x = target.x - SPAN_WITHOUT_GROUND / 2;
        max_x = target.x + SPAN_WITHOUT_GROUND / 2;
        min_z = target.z - SPAN_WITHOUT_GROUND / 2;
        max_z = target.z + SPAN_WITHOUT_GROUND / 2;
    }
    view.centre_x = (min_x + max_x) / 2;
    view.centre_z = (min_z + max_z) / 2;
    const double usable = 1.0 - 2 * MARGIN;
    view.pixels_per_unit =
        std::min(p_width * usable / std::max(max_x - min_x, 1e-3), p_height * usable / std::max(max_z - min_z, 1e-3));
    return view;
}

void draw_world(cairo_t* p_cr, godot::Node* p_root, const WorldView& p_view, const WorldLegend& p_legend) {
    std::vector<godot::Node3D*> nodes;
    collect(p_root, nodes);
    Painter paint{p_cr, p_view};
    cairo_save(p_cr);
    set_colour(p_cr, SEA);
    cairo_paint(p_cr);

    for (godot::Node3D* node : nodes) {
        if (godot::Object::cast_to<godot::StaticBody3D>(node) != nullptr) {
            for (const Footprint& footprint : footprints_under(node)) {
                paint.footprint(footprint, GROUND, GROUND_EDGE);
            }
        }
    }
    // The hit areas of the node the current camera hangs under: the player's own character.
    if (godot::Camera3D* camera = current_camera(p_root)) {
        if (godot::Node* holder = camera->get_parent()) {
            for (int32_t i = 0; i < holder->get_child_count(); ++i) {
                auto* area = godot::Object::cast_to<godot::Area3D>(holder->get_child(i));
                if (area == nullptr || !area->is_visible_in_tree()) {
                    continue;
                }
                for (const Footprint& footprint : footprints_under(area)) {
                    paint.footprint(footprint, HIT_AREA, HIT_AREA_EDGE);
                }
            }
        }
    }
    for (godot::Node3D* node : nodes) {
        if (is_of(node, p_legend.pickup_class)) {
            paint.gold(paint.at(node->get_global_position()));
        }
    }
    for (godot::Node3D* node : nodes) {
        if (is_of(node, p_legend.projectile_class)) {
            paint.spear(paint.at(node->get_global_position()));
        }
    }
    for (godot::Node3D* node : nodes) {
        if (is_of(node, p_legend.enemy_class)) {
            const double radius = std::max(radius_of(node, 0.5) * p_view.pixels_per_unit, ENEMY_MIN_RADIUS);
            const int kind = enemy_kind(node, p_legend.enemy_kind_property);
            paint.mark(paint.at(node->get_global_position()), radius, kind, ENEMY_COLOURS[static_cast<size_t>(kind)]);
        }
    }
    struct Named {
        std::string text;
        godot::Vector2 centre;
        double radius;
    };
    std::vector<Named> names;
    size_t order = 0;
    for (godot::Node3D* node : nodes) {
        if (!is_of(node, p_legend.character_class)) {
            continue;
        }
        size_t colour = order++;
        if (!p_legend.player_id_meta.empty()) {
            const godot::StringName meta(godot::String::utf8(p_legend.player_id_meta.c_str()));
            if (node->has_meta(meta)) {
                const int64_t id = static_cast<int64_t>(node->get_meta(meta));
                colour = static_cast<size_t>(((id % 6) + 6) % 6);
            }
        }
        const godot::Transform3D at = node->get_global_transform();
        const godot::Vector3 forward = at.basis.get_column(2);
        const godot::Vector2 centre = paint.at(at.origin);
        const double radius = std::max(radius_of(node, 0.5) * p_view.pixels_per_unit, CHARACTER_MIN_RADIUS);
        paint.character(centre, radius, godot::Vector2(forward.x, forward.z),
                        PLAYER_COLOURS[colour % PLAYER_COLOURS.size()]);
        names.push_back({label_text(node), centre, radius});
    }
    // Names last, so no mark covers one.
    std::vector<std::array<double, 4>> placed;
    for (const Named& named : names) {
        paint.name(named.text, named.centre, named.radius, placed);
    }
    cairo_restore(p_cr);
}

} // namespace headless::screenshot_internal
