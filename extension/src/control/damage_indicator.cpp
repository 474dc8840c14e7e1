#include "control/damage_indicator.hpp"

#include "util/gd_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cmath>

namespace {
const godot::Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
// 255, 172, 28
const godot::Color ORANGE{1.0f, 0.6745098f, 0.10980392f, 1.0f};
// 191, 64, 191
const godot::Color PURPLE{0.7490196f, 0.2509804f, 0.7490196f, 1.0f};
} // namespace

void DamageIndicator::_ready() {
    label = get_node<godot::Label>(godot::NodePath("DamageLabel"));
    set_physics_process(false);
    set_process_input(false);
    set_process(!GDUtil::is_editor_mode());
}

godot::Color DamageIndicator::colour_for_damage(int32_t damage) {
    if (damage >= 101 && damage <= 199) {
        return ORANGE;
    }
    // 200 itself, between the two bands, shows purple with the high numbers.
    if (damage >= 200) {
        return PURPLE;
    }
    return WHITE;
}

void DamageIndicator::set_damage(int32_t damage) {
    if (label != nullptr) {
        label->set_text(godot::String::num_int64(damage));
        label->add_theme_color_override("font_color", colour_for_damage(damage));
        label->add_theme_font_size_override("font_size", FONT_SIZE);
    }
    start_position = get_global_position();
}

void DamageIndicator::set_travel_angle(float angle) { travel_angle = angle; }

void DamageIndicator::_process(double delta) {
    if (label == nullptr || !label->is_visible()) {
        return;
    }
    const double step = delta * SPEED_PIXELS_PER_SECOND;
    const godot::Vector2 before = get_global_position();
    set_position(godot::Vector2(static_cast<float>(before.x + std::cos(travel_angle) * step),
                                static_cast<float>(before.y + std::sin(travel_angle) * step)));
    if (before.distance_to(start_position) > TRAVEL_DISTANCE_PIXELS) {
        label->hide();
    }
}
