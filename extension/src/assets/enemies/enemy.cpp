#include "assets/enemies/enemy.hpp"

#include "assets/arena.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "control/damage_indicator.hpp"
#include "game_events/enemy_died.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/random_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <spdlog/spdlog.h>

#include <cmath>

namespace {
constexpr const char* DAMAGE_INDICATOR_SCENE = "res://nodes/damage_indicator/damage_indicator.tscn";
constexpr const char* DEATH_ANIMATION = "Death";
const godot::Vector3 UP(0, 1, 0);

int64_t next_enemy_id() {
    // Counts across matches for the life of the process; only the lobby
    // owner's machine draws from it.
    static int64_t enemyId = 1;
    return enemyId++;
}
} // namespace

Enemy::Enemy() = default;

Enemy::Enemy(uint32_t type) : enemy_type(type) {}

Enemy::~Enemy() { damage_indicator_scene.unref(); }

void Enemy::_bind_methods() {
    using godot::ClassDB;
    using godot::D_METHOD;
    using godot::PropertyInfo;
    using godot::Variant;
    ClassDB::bind_method(D_METHOD("set_enemy_type", "type"), &Enemy::set_enemy_type);
    ClassDB::bind_method(D_METHOD("get_enemy_type"), &Enemy::get_enemy_type);
    ClassDB::bind_method(D_METHOD("set_death_velocity", "velocity"), &Enemy::set_death_velocity);
    ClassDB::bind_method(D_METHOD("get_death_velocity"), &Enemy::get_death_velocity);
    ClassDB::bind_method(D_METHOD("set_animation_player_path", "path"), &Enemy::set_animation_player_path);
    ClassDB::bind_method(D_METHOD("get_animation_player_path"), &Enemy::get_animation_player_path);
    GDBind::method<&Enemy::on_death_timer_tick>();
    ClassDB::add_property(
        get_class_static(),
        PropertyInfo(Variant::INT, "Type Id", godot::PROPERTY_HINT_ENUM, "BALLOCTOPUS:0,SHADOW_BAT:1,TROLL:2"),
        "set_enemy_type", "get_enemy_type");
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::VECTOR3, "Death velocity", godot::PROPERTY_HINT_TYPE_STRING,
                                       "The velocity of the enemy after it dies"),
                          "set_death_velocity", "get_death_velocity");
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::NODE_PATH, "Animation Player Path",
                                       godot::PROPERTY_HINT_NODE_PATH_TO_EDITED_NODE, "Path to the Animation Player"),
                          "set_animation_player_path", "get_animation_player_path");
}

void Enemy::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (!GDUtil::is_editor_mode()) {
        sync_coordinator = Autoloads::coordinator(*this);
        if (sync_coordinator != nullptr) {
            sync_coordinator->register_sync(this);
        }
    }
    damage_indicator_scene = godot::ResourceLoader::get_singleton()->load(DAMAGE_INDICATOR_SCENE, "",
                                                                          godot::ResourceLoader::CACHE_MODE_REUSE);
}

void Enemy::_exit_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    damage_indicator_scene.unref();
    if (!GDUtil::is_editor_mode() && sync_coordinator != nullptr) {
        sync_coordinator->unregister_sync(this);
    }
}

void Enemy::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (animation_player_path.is_empty()) {
        animation_player = get_node<godot::AnimationPlayer>(godot::NodePath("AnimationPlayer"));
    } else {
        animation_player = get_node<godot::AnimationPlayer>(animation_player_path);
    }
    // Optional: spears aim at the enemy itself without it.
    critical_hit_area = godot::Object::cast_to<godot::Node3D>(get_node_or_null(godot::NodePath("CriticalHitArea")));
    death_timer = get_node<godot::Timer>(godot::NodePath("DeathTimer"));

    death_timer_ready = false;
    if (death_timer != nullptr &&
        GDUtil::connect(death_timer, "timeout", GDBind::callable<&Enemy::on_death_timer_tick>(this), 0)) {
        death_timer->set_one_shot(true);
        const godot::Ref<godot::Animation> death =
            animation_player != nullptr && animation_player->has_animation(DEATH_ANIMATION)
                ? animation_player->get_animation(DEATH_ANIMATION)
                : godot::Ref<godot::Animation>();
        if (death.is_valid() && death->get_length() > 0) {
            death_timer->set_wait_time(death->get_length());
            death_timer_ready = true;
        } else {
            SPDLOG_WARN("Enemy {} has no \"{}\" animation with a length: it goes as soon as it dies",
                        GDStringUtil::to_string(get_name()), DEATH_ANIMATION);
        }
    }

    if (!GDUtil::is_editor_mode()) {
        signal_carrier = Autoloads::signal_carrier(*this);
        session_data = Autoloads::session_data(*this);
        is_remote = session_data != nullptr && !session_data->is_lobby_owner();
    } else {
        is_remote = false;
    }
}

void Enemy::_process(double) {
    if (GDUtil::is_editor_mode() || animation_player == nullptr || animation_player->is_playing()) {
        return;
    }
    play_animation("Move");
}

void Enemy::_physics_process(double) {
    if (target_player == nullptr || !Arena::contains(target_player->get_global_position())) {
        // No target, or one where no character can be (from a peer's damaged
        // or hostile state): the enemy waits rather than steer at it.
        set_velocity(godot::Vector3());
    } else if (!alive) {
        set_velocity(death_velocity);
    } else if (is_remote) {
        const float distance_squared = remote_position.distance_squared_to(get_global_position());
        if (!(distance_squared <= TELEPORT_DISTANCE_SQUARED)) {
            // Far behind (or lost, at no number): jump to the reported place
            // and keep last frame's velocity.
            set_global_position(remote_position);
            move_and_slide();
            return;
        }
        const float catch_up = 1.0f + std::sqrt(distance_squared) * CATCH_UP_PER_UNIT;
        set_velocity(look_at_target_player() * catch_up);
    } else {
        set_velocity(look_at_target_player());
    }
    move_and_slide();
}

Enemy* Enemy::set_enemy_type(uint32_t type) {
    enemy_type = type;
    return this;
}

uint32_t Enemy::get_enemy_type() const { return enemy_type; }

Enemy* Enemy::set_death_velocity(const godot::Vector3& velocity) {
    death_velocity = velocity;
    return this;
}

godot::Vector3 Enemy::get_death_velocity() const { return death_velocity; }

Enemy* Enemy::set_animation_player_path(const godot::NodePath& path) {
    animation_player_path = path;
    return this;
}

godot::NodePath Enemy::get_animation_player_path() const { return animation_player_path; }

Enemy* Enemy::assign_random_name() { return set_enemy_id(next_enemy_id()); }

Enemy* Enemy::set_enemy_id(int64_t enemy_id) {
    id = enemy_id;
    set_name(godot::String::num_int64(id));
    return this;
}

int64_t Enemy::get_id() const { return id; }

bool Enemy::is_alive() const { return alive; }

bool Enemy::is_dead() const { return !alive; }

bool Enemy::is_local_authority() const { return !is_remote; }

godot::Vector3 Enemy::get_critical_hit_area() const {
    return critical_hit_area != nullptr ? critical_hit_area->get_global_position() : get_global_position();
}

void Enemy::disable_collisions() {
    set_collision_layer(DEAD_COLLISION_LAYER);
    set_collision_mask(DEAD_COLLISION_MASK);
}

Enemy* Enemy::set_target_player(godot::Node3D* player) {
    target_player = player;
    return this;
}

Enemy* Enemy::reset_target_player() {
    target_player = nullptr;
    return this;
}

int64_t Enemy::get_target_player_id() const {
    if (target_player == nullptr) {
        return 0;
    }
    return static_cast<int64_t>(target_player->get_meta("player_id", 0));
}

bool Enemy::is_targeting_player(int64_t player_id) const {
    if (target_player == nullptr) {
        return player_id == 0;
    }
    return get_target_player_id() == player_id;
}

Enemy* Enemy::set_remote_position(const godot::Vector3& position) {
    if (!Arena::contains(position)) {
        if (const auto dropped = refused_position_log.add()) {
            SPDLOG_WARN("Dropped {} reported enemy position(s) that are not finite or lie outside the arena", *dropped);
        }
        return this;
    }
    remote_position = position;
    return this;
}

godot::Vector3 Enemy::look_at_target_player() {
    const godot::Vector3 position = get_global_position();
    const godot::Vector3 target = target_player->get_global_position();
    // The target mirrored through the enemy at the enemy's height: -Z points
    // away from the target, so the +Z side faces it.
    const godot::Vector3 look_point(2 * position.x - target.x, position.y, 2 * position.z - target.z);
    if (!get_global_transform().origin.is_equal_approx(look_point)) {
        look_at(look_point, UP, false);
    }
    return (target - get_global_position()).normalized();
}

Enemy* Enemy::play_animation(const godot::String& name) {
    if (animation_player != nullptr && animation_player->has_animation(name)) {
        animation_player->play(name);
    }
    return this;
}

Enemy* Enemy::attack_target(godot::Node3D* target) {
    if (target != nullptr) {
        look_at(target->get_global_transform().origin, UP, false);
    }
    return play_animation("Attack");
}

bool Enemy::die(bool broadcast) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (!alive) {
        return false;
    }
    alive = false;
    death_position = get_global_position();
    set_velocity(death_velocity);
    disable_collisions();
    play_animation(DEATH_ANIMATION);
    if (death_timer_ready) {
        death_timer->start();
    } else {
        // No death animation to wait for: go at the end of this frame.
        call_deferred(GDBind::name<&Enemy::on_death_timer_tick>());
    }
    if (broadcast) {
        broadcast_event(create_enemy_died_event());
        display_damage_indicators();
    }
    return true;
}

Enemy* Enemy::display_damage_indicators() {
    godot::Viewport* viewport = get_viewport();
    godot::Camera3D* camera = viewport != nullptr ? viewport->get_camera_3d() : nullptr;
    if (camera == nullptr || damage_indicator_scene.is_null()) {
        // Nothing to place the number with (no current camera) or to show.
        return this;
    }
    auto* indicator = godot::Object::cast_to<DamageIndicator>(damage_indicator_scene->instantiate());
    if (indicator == nullptr) {
        return this;
    }
    add_child(indicator);
    indicator->set_global_position(camera->unproject_position(get_global_position()), false);
    const RandomUtil* random = RandomUtil::get_instance();
    indicator->set_damage(random->randi_range(MIN_DAMAGE, MAX_DAMAGE));
    indicator->set_travel_angle(random->randf_range(MIN_TRAVEL_ANGLE, MAX_TRAVEL_ANGLE));
    return this;
}

std::unique_ptr<game_events::GameEvent> Enemy::create_enemy_died_event() const {
    return std::make_unique<game_events::EnemyDied>(id);
}

void Enemy::on_death_timer_tick() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    hide();
    if (signal_carrier != nullptr) {
        GDUtil::emit_signal(signal_carrier, "signal_enemy_died", id, death_position);
    }
    queue_free();
}
