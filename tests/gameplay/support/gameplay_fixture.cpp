/*
 * Builds a headless 3D test arena for gameplay tests and helpers to fill and run it. SetUp
 * registers the recorder class with Godot once, fixes the clock at 60 Hz, adds an arena with a
 * 200-by-200 ground and a current camera, and connects the carrier's enemy-death signal to a
 * recorder node. Helpers put scenes, enemies with ids and bare player nodes under the arena, step
 * one 1/60 s physics frame, or poll a condition frame by frame.
 */
#include "gameplay_fixture.hpp"

#include "assets/enemies/enemy.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include <stdexcept>

namespace gameplay_test {

void EnemyDiedRecorder::register_once() {
    // The function-local flag lets every test's SetUp call this while the class is registered only
    // once per process.
    static bool registered = false;
    if (!registered) {
        godot::ClassDB::register_class<EnemyDiedRecorder>();
        registered = true;
    }
}

void EnemyDiedRecorder::_bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD("on_enemy_died", "enemy_id", "position"),
                                &EnemyDiedRecorder::on_enemy_died);
}

void EnemyDiedRecorder::on_enemy_died(int64_t enemy_id, godot::Vector3 position) {
    // Records whether the watched object was still alive when the signal came; a watched id of 0
    // always counts as not existing.
    const bool existed = watched_instance != 0 &&
                         godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(watched_instance)) != nullptr;
    deaths.push_back({enemy_id, position, existed});
}

void GameplayTest::SetUp() {
    NetworkServicesTest::SetUp();
    EnemyDiedRecorder::register_once();
    headless::use_fixed_clock(60.0);

    arena = memnew(godot::Node3D);
    arena->set_name("Arena");
    add_to_root(arena);

    // Ground: its top face at y = 0, on layer 1.
    auto* ground = memnew(godot::StaticBody3D);
    ground->set_name("Ground");
    auto* shape = memnew(godot::CollisionShape3D);
    godot::Ref<godot::BoxShape3D> box;
    box.instantiate();
    box->set_size(godot::Vector3(200, 1, 200));
    shape->set_shape(box);
    ground->add_child(shape);
    ground->set_position(godot::Vector3(0, -0.5f, 0));
    arena->add_child(ground);

    auto* camera = memnew(godot::Camera3D);
    camera->set_name("Camera");
    arena->add_child(camera);
    camera->look_at_from_position(godot::Vector3(0, 10, 10), godot::Vector3(0, 0, 0));
    camera->make_current();

    deaths = memnew(EnemyDiedRecorder);
    deaths->set_name("EnemyDiedRecorder");
    add_to_root(deaths);
    // ASSERT in SetUp ends the test here if the connection fails, so no death can go unrecorded
    // unnoticed.
    ASSERT_EQ(carrier->connect("signal_enemy_died", godot::Callable(deaths, "on_enemy_died")), godot::OK);
}

void GameplayTest::TearDown() { NetworkServicesTest::TearDown(); }

godot::Node* GameplayTest::add_scene(const std::string& res_path, godot::Node* parent) {
    godot::Node* node = brondavel_test::instantiate_game_scene(res_path);
    if (node == nullptr) {
        throw std::runtime_error("the scene " + res_path + " did not instance");
    }
    (parent != nullptr ? parent : arena)->add_child(node);
    return node;
}

Enemy* GameplayTest::add_enemy(const std::string& res_path, int64_t id, const godot::Vector3& position) {
    godot::Node* node = brondavel_test::instantiate_game_scene(res_path);
    auto* enemy = godot::Object::cast_to<Enemy>(node);
    // Throws instead of returning null, so a test given a scene of the wrong type stops at once.
    if (enemy == nullptr) {
        throw std::runtime_error("the scene " + res_path + " is no enemy");
    }
    enemy->set_enemy_id(id);
    enemy->set_position(position);
    arena->add_child(enemy);
    return enemy;
}

godot::Node3D* GameplayTest::add_player(int64_t player_id, const godot::Vector3& position) {
    auto* player = memnew(godot::Node3D);
    player->set_name(godot::String("Player") + godot::String::num_int64(player_id));
    // The id is stored as node metadata under "player_id", so code that reads that key can find
    // it.
    player->set_meta("player_id", player_id);
    player->set_position(position);
    arena->add_child(player);
    return player;
}

void GameplayTest::physics_frame() { headless::step(1.0 / 60.0); }

bool GameplayTest::run_until(const std::function<bool()>& condition) {
    // 30 * 60 = 1800 frames, 30 simulated seconds at the fixed step. The condition is checked
    // before each step and once more after the last, so a condition already true returns without
    // stepping.
    for (int frame = 0; frame < 30 * 60; ++frame) {
        if (condition()) {
            return true;
        }
        physics_frame();
    }
    return condition();
}

} // namespace gameplay_test
