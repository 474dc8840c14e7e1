#pragma once
// Stand-in only: a picture of what the scene tree holds, for the host program
// and tests. Nothing is rendered as the engine would: each visible control is
// drawn as a coloured rectangle with its text, images as their picture scaled
// to the control (a tinted box when the image cannot be read); under the
// controls, the 3D world as a map seen from above (see WorldView).

#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace headless {

// The DejaVu font the pictures use (Debian's fonts-dejavu-core).
inline constexpr const char* SCREENSHOT_FONT = "DejaVu Sans";

// What the map of the world marks besides the static bodies, named by the
// game's own classes (the host knows them; the stand-in knows none). A node
// counts when it is of the class or derives from it; an empty name marks
// nothing.
struct WorldLegend {
    // A player's character: a disc in the player's colour, facing its +Z,
    // with the text of its first Label3D child as its name.
    std::string character_class;
    // The character's meta entry that holds its player's id, which picks the
    // colour; characters without it take colours in tree order.
    std::string player_id_meta;
    // Enemies: a mark per kind, read from enemy_kind_property as a whole
    // number: 0 a circle, 1 a triangle, 2 a square (then over again).
    std::string enemy_class;
    std::string enemy_kind_property;
    // Gold on the ground: a yellow diamond.
    std::string pickup_class;
    // Spears in flight: a steel cross.
    std::string projectile_class;
};

// How the map places the world in a picture: an orthographic view from above,
// north (-Z) up and east (+X) to the right. It holds the extent of the static
// bodies' shapes (the island) in the picture's middle with a margin; without
// static bodies, 40 units around the current camera's target (the Node3D the
// camera hangs under, else the ground point below the camera).
struct WorldView {
    double centre_x = 0.0; // the world point at the picture's centre
    double centre_z = 0.0;
    double pixels_per_unit = 1.0;
    double width = 0.0; // the picture's size in pixels
    double height = 0.0;

    godot::Vector2 to_picture(const godot::Vector3& p_point) const {
        return godot::Vector2(static_cast<float>(width / 2 + (p_point.x - centre_x) * pixels_per_unit),
                              static_cast<float>(height / 2 + (p_point.z - centre_z) * pixels_per_unit));
    }
};

// The view of the current scene tree in a picture of the window's size;
// nothing when the tree holds no 3D world (no static body and no current
// camera). Main thread only.
std::optional<WorldView> world_view();

// Writes a PNG of the window's size (headless::set_screen_size) showing every
// visible Control under the root, in tree order. Main thread only, between
// frames. False, with the reason in r_error, when the file cannot be written.
bool write_ui_screenshot(const std::filesystem::path& p_file, std::string& r_error);

// The same picture with the map of the 3D world under the controls (see
// WorldView and WorldLegend): static bodies by their shapes, each character,
// enemy, gold and spear by its mark, and the shapes of the areas of the node
// that holds the current camera (the player's own hit areas), translucent.
bool write_screenshot(const std::filesystem::path& p_file, const WorldLegend& p_legend, std::string& r_error);

} // namespace headless
