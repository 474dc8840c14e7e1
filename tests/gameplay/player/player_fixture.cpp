#include "player_fixture.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/runtime.hpp>

namespace player_test {

void GoldCollectedRecorder::register_once() {
    static bool registered = false;
    if (!registered) {
        godot::ClassDB::register_class<GoldCollectedRecorder>();
        registered = true;
    }
}

void GoldCollectedRecorder::_bind_methods() {
    godot::ClassDB::bind_method(godot::D_METHOD("on_gold_collected", "gold_id"),
                                &GoldCollectedRecorder::on_gold_collected);
}

void GoldCollectedRecorder::on_gold_collected(int64_t gold_id) { gold_ids.push_back(gold_id); }

void PlayerTest::SetUp() {
    GameplayTest::SetUp();
    GoldCollectedRecorder::register_once();
    headless::set_feature_tags({});
    gold = memnew(GoldCollectedRecorder);
    gold->set_name("GoldCollectedRecorder");
    add_to_root(gold);
    ASSERT_EQ(carrier->connect("signal_gold_collected", godot::Callable(gold, "on_gold_collected")), godot::OK);
    roster = std::make_unique<RomanSoldierManager>();
}

void PlayerTest::TearDown() {
    roster.reset();
    GameplayTest::TearDown();
}

RomanSoldier* PlayerTest::add_character(int64_t player_id, bool is_local, const godot::Vector3& position) {
    RomanSoldier* character = roster->create_roman_soldier(player_id, is_local);
    if (character == nullptr) {
        return nullptr;
    }
    character->set_position(position);
    character->set_remote_position(position);
    arena->add_child(character);
    return character;
}

} // namespace player_test
