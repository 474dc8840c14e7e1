#pragma once

#include "gameplay_fixture.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "network_event_monitors/roman_soldier_manager.hpp"

#include <godot_cpp/classes/node.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace player_test {

// Records every "signal_gold_collected" of the hub. Main thread only.
class GoldCollectedRecorder : public godot::Node {
    GDCLASS(GoldCollectedRecorder, godot::Node)

public:
    static void register_once();
    void on_gold_collected(int64_t gold_id);

    std::vector<int64_t> gold_ids;

protected:
    static void _bind_methods();
};

// The gameplay arena with a roster and a recorder of gold pickups.
class PlayerTest : public gameplay_test::GameplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A character of the roster, placed in the arena.
    RomanSoldier* add_character(int64_t player_id, bool is_local, const godot::Vector3& position);

    std::unique_ptr<RomanSoldierManager> roster;
    GoldCollectedRecorder* gold = nullptr;
};

} // namespace player_test
