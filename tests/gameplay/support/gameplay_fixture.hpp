#pragma once

#include "network_services.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Enemy;

namespace gameplay_test {

// Records every "signal_enemy_died" of the hub, and whether the enemy of that
// id was still an object when its signal came. Main thread only.
class EnemyDiedRecorder : public godot::Node {
    GDCLASS(EnemyDiedRecorder, godot::Node)

public:
    static void register_once();

    void on_enemy_died(int64_t enemy_id, godot::Vector3 position);

    struct Death {
        int64_t enemy_id;
        godot::Vector3 position;
        bool enemy_existed;
    };
    std::vector<Death> deaths;
    // Instance id of the enemy node under watch.
    uint64_t watched_instance = 0;

protected:
    static void _bind_methods();
};

// The autoload services with a recording transport (NetworkServicesTest),
// plus a 3-D arena under "/root": a ground body, a current camera looking at
// the origin and a container for the test's nodes.
class GameplayTest : public network_test::NetworkServicesTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Instances a game scene into the arena (entering the tree).
    godot::Node* add_scene(const std::string& res_path, godot::Node* parent = nullptr);
    // An enemy of the scene with this id at the position.
    Enemy* add_enemy(const std::string& res_path, int64_t id, const godot::Vector3& position);
    // A stand-in player character: a Node3D carrying the meta entry "player_id".
    godot::Node3D* add_player(int64_t player_id, const godot::Vector3& position);
    // Runs one frame of exactly one physics step.
    void physics_frame();
    // Runs frames until the condition holds (30 s of game time at most).
    bool run_until(const std::function<bool()>& condition);

    godot::Node3D* arena = nullptr;
    EnemyDiedRecorder* deaths = nullptr;
};

} // namespace gameplay_test
