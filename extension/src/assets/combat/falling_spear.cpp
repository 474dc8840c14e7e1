#include "assets/combat/falling_spear.hpp"

#include "assets/arena.hpp"
#include "assets/enemies/enemy.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"

#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

namespace {
int64_t next_spear_id() {
    // Shared by every manager for the life of the process; main thread only.
    static int64_t s_nextId = 0;
    return ++s_nextId;
}
} // namespace

void FallingSpear::_bind_methods() {
    GDBind::method<&FallingSpear::destroy_timer_timeout>();
    GDBind::method<&FallingSpear::on_collision>("body");
}

void FallingSpear::_enter_tree() { set_name(godot::String::num_int64(spear_id)); }

void FallingSpear::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    destroy_timer = get_node<godot::Timer>(godot::NodePath("DestroyTimer"));
    if (destroy_timer != nullptr) {
        GDUtil::connect(destroy_timer, "timeout", GDBind::callable<&FallingSpear::destroy_timer_timeout>(this), 0);
    }
    GDUtil::connect(this, "body_entered", GDBind::callable<&FallingSpear::on_collision>(this), 0);
    set_process(false);
    set_process_input(false);
}

void FallingSpear::_physics_process(double) {
    if (Arena::fell_out(get_global_position())) {
        // Missed the island: it would fall for ever (and a peer's copy would
        // hold one of the manager's places for the rest of the match).
        queue_free();
        return;
    }
    if (!falling) {
        return;
    }
    if (Enemy* enemy = target()) {
        const godot::Vector3 point = enemy->get_critical_hit_area();
        // An enemy outside the arena (moved by a damaged or hostile state) is
        // not followed there.
        if (Arena::contains(point)) {
            set_global_position(godot::Vector3(point.x, get_global_position().y, point.z));
        }
    }
}

FallingSpear* FallingSpear::auto_assign_id() {
    spear_id = next_spear_id();
    return this;
}

FallingSpear* FallingSpear::set_spear_id(int64_t id) {
    spear_id = id;
    set_name(godot::String::num_int64(id));
    return this;
}

FallingSpear* FallingSpear::set_mirrored(bool value) {
    mirrored = value;
    return this;
}

FallingSpear* FallingSpear::set_target_enemy(Enemy* enemy) {
    target_enemy = enemy;
    target_instance = enemy != nullptr ? enemy->get_instance_id() : 0;
    return this;
}

FallingSpear* FallingSpear::reset_target_enemy() { return set_target_enemy(nullptr); }

bool FallingSpear::has_target_enemy() const { return target() != nullptr; }

int64_t FallingSpear::get_target_enemy_id() const {
    const Enemy* enemy = target();
    return enemy != nullptr ? enemy->get_id() : 0;
}

Enemy* FallingSpear::target() const {
    if (target_enemy == nullptr ||
        godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(target_instance)) == nullptr) {
        return nullptr;
    }
    return target_enemy;
}

void FallingSpear::destroy_timer_timeout() { queue_free(); }

void FallingSpear::on_collision(godot::Node* body) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (body == nullptr) {
        return;
    }
    if (godot::String(body->get_name()) == godot::String(GROUND_NAME)) {
        if (destroy_timer != nullptr) {
            destroy_timer->start(-1);
        }
        falling = false;
        return;
    }
    auto* enemy = godot::Object::cast_to<Enemy>(body);
    if (enemy == nullptr || has_hit_enemy || !enemy->die(true)) {
        return;
    }
    set_collision_layer(SPENT_COLLISION_LAYER);
    set_collision_mask(SPENT_COLLISION_MASK);
    enemy->set_collision_mask_value(WEAPON_LAYER, false);
    has_hit_enemy = true;
}
