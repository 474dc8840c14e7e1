#include "assets/characters/roman_soldier.hpp"

#include "assets/arena.hpp"
#include "assets/consumables/gold.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "control/touch_screen_interface.hpp"
#include "game_events/player_actioned_event.hpp"
#include "network/incoming_message.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/vector_util.hpp"

#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/kinematic_collision3d.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

using namespace godot;

namespace {
constexpr const char* TOUCH_SCREEN_INTERFACE_SCENE = "res://nodes/touch_screen_interface/touch_screen_interface.tscn";
// Radians per physics frame (2 degrees).
constexpr float KEYBOARD_TURN = 0.034906588f;
// Degrees of pitch per pixel of vertical drag.
constexpr float TOUCH_PITCH_FACTOR = 0.05f;
constexpr float MIN_CAMERA_PITCH = -70.0f;
constexpr float MAX_CAMERA_PITCH = -25.0f;
// Radians of yaw per pixel of horizontal drag (-0.5 degrees).
constexpr float TOUCH_YAW_FACTOR = -0.008726647f;
constexpr float MAX_YAW_DRAG = 15.0f;
// Degrees per physics frame.
constexpr float CAMERA_RETURN = 2.0f;

Vector3 to_vector(const flatice::Vector3& v) { return Vector3(v.x(), v.y(), v.z()); }

// A state a character can be in: inside the arena, no faster than it can
// move, and turned by a yaw as the engine reports it (within half a turn
// either way; a full turn leaves room).
bool is_reachable(const Vector3& position, const Vector3& velocity, float yaw) {
    return Arena::contains(position) && VectorUtil::is_finite(velocity) &&
           velocity.length() <= RomanSoldier::MAX_REPORTED_SPEED && std::isfinite(yaw) &&
           std::abs(yaw) <= Interpolatable::FULL_TURN;
}
} // namespace

void RomanSoldier::_bind_methods() {
    GDBind::method<&RomanSoldier::touch_simple_attack>();
    GDBind::method<&RomanSoldier::touch_spin_attack>();
    GDBind::method<&RomanSoldier::enemy_enter_attack_range>("body");
    GDBind::method<&RomanSoldier::enemy_exit_attack_range>("body");
}

RomanSoldier::RomanSoldier() : Interpolatable(this) {
    Ref<Resource> loaded =
        ResourceLoader::get_singleton()->load(TOUCH_SCREEN_INTERFACE_SCENE, String(), ResourceLoader::CACHE_MODE_REUSE);
    touch_screen_interface_scene = loaded;
}

RomanSoldier::~RomanSoldier() = default;

void RomanSoldier::_ready() {
    camera = get_node<Camera3D>("Camera3D");
    if (camera != nullptr) {
        camera->set_current(false);
        default_camera_pitch = static_cast<float>(camera->get_global_rotation_degrees().x);
    }
    const Callable enter = GDBind::callable<&RomanSoldier::enemy_enter_attack_range>(this);
    const Callable exit = GDBind::callable<&RomanSoldier::enemy_exit_attack_range>(this);
    for (const char* area_name : {"SwingArea3D", "SwirlArea3D"}) {
        if (auto* area = get_node<Area3D>(area_name)) {
            GDUtil::connect(area, "body_entered", enter, 0);
            GDUtil::connect(area, "body_exited", exit, 0);
        }
    }
    animation_player = get_node<AnimationPlayer>("Model/AnimationPlayer");
    light_animation_player = get_node<AnimationPlayer>("Model/LightAnimationPlayer");
    name_label = get_node<Label3D>("NameLabel");
    if (local_authority) {
        add_touch_screen_interface_if_required();
    }
    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        coordinator = Autoloads::coordinator(*this);
        if (coordinator != nullptr) {
            coordinator->register_sync(this);
        }
    }
}

void RomanSoldier::_exit_tree() {
    if (coordinator != nullptr) {
        coordinator->unregister_sync(this);
        coordinator = nullptr;
    }
    if (roster != nullptr) {
        roster->character_left(player_id, this);
        roster = nullptr;
    }
}

RomanSoldier* RomanSoldier::set_player_id(int64_t id) {
    player_id = id;
    set_meta(StringName("player_id"), id);
    return this;
}

RomanSoldier* RomanSoldier::set_player_name(const std::string& name) {
    if (name_label != nullptr) {
        name_label->set_text(GDStringUtil::to_string(name));
    }
    player_name = name;
    return this;
}

RomanSoldier* RomanSoldier::set_is_local_authority(bool local) {
    local_authority = local;
    return this;
}

RomanSoldier* RomanSoldier::set_is_using_primary_skill(bool using_skill) {
    using_primary_skill = using_skill;
    return this;
}

RomanSoldier* RomanSoldier::set_is_using_secondary_skill(bool using_skill) {
    using_secondary_skill = using_skill;
    return this;
}

RomanSoldier* RomanSoldier::set_camera_current(bool current) {
    if (camera != nullptr) {
        camera->set_current(current);
    }
    return this;
}

RomanSoldier* RomanSoldier::set_roster(RomanSoldierManager* owner) {
    roster = owner;
    return this;
}

void RomanSoldier::add_touch_screen_interface_if_required() {
    OS* os = OS::get_singleton();
    const bool touch_device = os->has_feature("mobile") || os->has_feature("android") || os->has_feature("ios");
    if (!touch_device || touch_screen_interface_scene.is_null()) {
        return;
    }
    auto* controls = Object::cast_to<TouchScreenInterface>(touch_screen_interface_scene->instantiate());
    if (controls == nullptr) {
        return;
    }
    GDUtil::connect(controls, "simple_attack", GDBind::callable<&RomanSoldier::touch_simple_attack>(this), 0);
    GDUtil::connect(controls, "spin_attack", GDBind::callable<&RomanSoldier::touch_spin_attack>(this), 0);
    add_child(controls);
    has_touch_screen_interface = true;
    touch_screen_interface = controls;
}

void RomanSoldier::_physics_process(double delta) {
    if (!local_authority) {
        interpolatable_physics_process(delta);
    } else {
        handle_local_movements();
    }
    move_and_slide();
    check_collisions();
}

void RomanSoldier::handle_local_movements() {
    if (!handle_local_touch_movements()) {
        handle_local_keyboard_movements();
    }
}

bool RomanSoldier::handle_local_touch_movements() {
    if (!has_touch_screen_interface || touch_screen_interface == nullptr || GDUtil::is_editor_mode()) {
        return false;
    }
    TouchScreenInterface& touch = *touch_screen_interface;
    if (camera != nullptr) {
        const Vector3 rotation = camera->get_global_rotation_degrees();
        const float pitch = static_cast<float>(rotation.x);
        if (touch.is_dragging_from_window_right()) {
            const Vector2 relative = touch.get_relative_right_direction();
            // A drag's motion turns the camera once.
            touch.reset_relative_right_direction();
            const float new_pitch = std::clamp(pitch - static_cast<float>(relative.y) * TOUCH_PITCH_FACTOR,
                                               MIN_CAMERA_PITCH, MAX_CAMERA_PITCH);
            camera->set_global_rotation_degrees(Vector3(new_pitch, rotation.y, rotation.z));
            rotate_y(std::clamp(static_cast<float>(relative.x), -MAX_YAW_DRAG, MAX_YAW_DRAG) * TOUCH_YAW_FACTOR);
        } else if (!touch.is_holding_from_window_right()) {
            float new_pitch = default_camera_pitch;
            if (std::abs(default_camera_pitch - pitch) > CAMERA_RETURN) {
                new_pitch = default_camera_pitch > pitch ? pitch + CAMERA_RETURN : pitch - CAMERA_RETURN;
            }
            camera->set_global_rotation_degrees(Vector3(new_pitch, rotation.y, rotation.z));
        }
    }
    Vector3 velocity(0, 0, 0);
    if (touch.is_holding_from_window_left()) {
        const Vector2& stick = touch.get_displacement_left_direction();
        const float yaw = static_cast<float>(get_global_rotation().y);
        const Vector3 up(0, 1, 0);
        const Vector3 forward = Vector3(0, 0, 1).rotated(up, yaw);
        const Vector3 right = Vector3(1, 0, 0).rotated(up, yaw);
        velocity = (forward * stick.y + right * stick.x) * MOVEMENT_SPEED;
    }
    set_velocity(velocity);
    return true;
}

void RomanSoldier::handle_local_keyboard_movements() {
    Input* input = Input::get_singleton();
    const bool up = input->is_action_pressed("ui_up");
    const bool down = input->is_action_pressed("ui_down");
    const bool left = input->is_action_pressed("ui_left");
    const bool right = input->is_action_pressed("ui_right");
    using_primary_skill = using_primary_skill || input->is_action_just_released("primary_skill");
    using_secondary_skill = using_secondary_skill || input->is_action_just_released("secondary_skill");
    // Turning is mirrored while backing up.
    if (left) {
        rotate_y(down ? -KEYBOARD_TURN : KEYBOARD_TURN);
    } else if (right) {
        rotate_y(down ? KEYBOARD_TURN : -KEYBOARD_TURN);
    }
    const float yaw = static_cast<float>(get_global_rotation().y);
    const Vector3 direction = Vector3(0, 0, 1).rotated(Vector3(0, 1, 0), yaw).normalized();
    Vector3 velocity(0, 0, 0);
    if (up) {
        velocity = direction * MOVEMENT_SPEED;
    } else if (down) {
        velocity = direction * -MOVEMENT_SPEED;
    }
    set_velocity(velocity);
}

void RomanSoldier::check_collisions() {
    const int32_t count = get_slide_collision_count();
    for (int32_t i = 0; i < count; ++i) {
        Ref<KinematicCollision3D> collision = get_slide_collision(i);
        if (collision.is_null()) {
            continue;
        }
        for (int32_t j = 0; j < collision->get_collision_count(); ++j) {
            Object* collider = collision->get_collider(j);
            if (auto* enemy = Object::cast_to<Enemy>(collider)) {
                if (!enemy->is_dead()) {
                    enemy->attack_target(this);
                }
            } else if (auto* gold = Object::cast_to<Gold>(collider)) {
                if (signal_carrier != nullptr) {
                    GDUtil::emit_signal(signal_carrier, "signal_gold_collected", gold->get_id());
                }
            }
        }
    }
}

void RomanSoldier::enemy_enter_attack_range(Node3D* body) {
    if (auto* enemy = Object::cast_to<Enemy>(body)) {
        enemy->display_damage_indicators();
    }
}

void RomanSoldier::enemy_exit_attack_range(Node3D* body) {
    if (auto* enemy = Object::cast_to<Enemy>(body)) {
        enemy->die(true);
    }
}

void RomanSoldier::touch_simple_attack() { using_primary_skill = true; }

void RomanSoldier::touch_spin_attack() { using_secondary_skill = true; }

void RomanSoldier::_process(double delta) {
    process_network_events(delta);
    process_animations();
}

void RomanSoldier::unsafe_process_network_event(IncomingMessage&& message) {
    queue_networking_event(std::move(message));
}

void RomanSoldier::process_network_events(double) {
    while (pop_network_event()) {
        const flatice::GameMessage* message = get_next_network_event().get_message();
        if (message == nullptr || message->message_type() != flatice::GAME_MESSAGE_TYPE_PLAYER_ACTIONED) {
            continue;
        }
        const flatice::PlayerActioned* state = message->message_as_PLAYER_ACTIONED();
        if (state == nullptr) {
            continue;
        }
        const Vector3 position = to_vector(state->position());
        const Vector3 velocity = to_vector(state->velocity());
        if (!is_reachable(position, velocity, state->y_rotation())) {
            if (const auto dropped = refused_state_log.add()) {
                SPDLOG_WARN("Dropped {} movement(s) of player {} that no character can make", *dropped, player_id);
            }
            continue;
        }
        set_remote_position(position);
        set_remote_velocity(velocity);
        set_remote_rotation(state->y_rotation());
        set_processed_latest_network_event(false);
        using_primary_skill = state->is_using_primary_skill();
        using_secondary_skill = state->is_using_secondary_skill();
    }
}

void RomanSoldier::process_animations() {
    if (GDUtil::is_editor_mode() || animation_player == nullptr) {
        return;
    }
    const Vector3 velocity = get_velocity();
    const String current = animation_player->get_current_animation();
    const auto play_both = [this](const char* body, const char* light) {
        animation_player->play(body);
        if (light_animation_player != nullptr) {
            light_animation_player->play(light);
        }
    };
    if (using_primary_skill) {
        if (current != String("swing")) {
            play_both("swing", "light");
        } else if (using_secondary_skill) {
            play_both("spinattack", "light2");
        }
    } else if (using_secondary_skill) {
        if (current != String("spinattack")) {
            play_both("spinattack", "light2");
        }
    } else if (current != String("swing") && current != String("spinattack")) {
        animation_player->play(velocity.length_squared() > 0 ? "run" : "idle");
    }
    using_primary_skill = false;
    using_secondary_skill = false;
}

std::unique_ptr<game_events::GameEvent> RomanSoldier::serialise_state() const {
    const String current = animation_player != nullptr ? animation_player->get_current_animation() : String();
    auto event = std::make_unique<game_events::PlayerActionedEvent>();
    event->set_position(get_position())
        .set_velocity(get_velocity())
        .set_y_rotation(static_cast<float>(get_global_rotation().y))
        .set_is_using_primary_skill(using_primary_skill || current == String("swing"))
        .set_is_using_secondary_skill(using_secondary_skill || current == String("spinattack"));
    return event;
}
