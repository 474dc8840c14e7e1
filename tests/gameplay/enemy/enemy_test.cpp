// The enemy in the headless engine with its real scenes and physics: how it
// steers on the lobby owner's machine and on a mirror, how it dies, what it
// sends and what it announces on the signal hub.
#include "gameplay_fixture.hpp"

#include "assets/arena.hpp"
#include "assets/enemies/enemy.hpp"
#include "control/damage_indicator.hpp"
#include "game_events/enemy_died.hpp"

#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using gameplay_test::GameplayTest;

const char* const TROLL = "res://assets/enemies/troll/troll.tscn";
const char* const SHADOW_BAT = "res://assets/enemies/shadowbat/shadowbat.tscn";
const char* const BALLOCTOPUS = "res://assets/enemies/balloctopus/balloctopus.tscn";
constexpr double FRAME = 1.0 / 60.0;

std::vector<int64_t> enemy_died_ids(const std::vector<std::string>& datagrams) {
    std::vector<int64_t> ids;
    for (const auto& message : network_test::of_type(datagrams, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED)) {
        ids.push_back(message.get_message()->message_as_ENEMY_DIED()->enemy_id());
    }
    return ids;
}

int count_indicators(const Enemy* enemy) {
    int count = 0;
    for (int32_t i = 0; i < enemy->get_child_count(); ++i) {
        if (godot::Object::cast_to<DamageIndicator>(enemy->get_child(i)) != nullptr) {
            ++count;
        }
    }
    return count;
}

void expect_near(const godot::Vector3& actual, const godot::Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class EnemyTest : public GameplayTest {
protected:
    // Decides, before the enemy is ready, whether this machine owns the lobby
    // and whether the match is online.
    void as_machine(bool lobby_owner, bool online) {
        if (online) {
            set_players(1, {2});
        } else {
            set_players(1, {});
        }
        session->set_is_lobby_owner(lobby_owner);
    }
};

struct SteeringCase {
    const char* name;
    bool lobby_owner;
    bool has_target;
    bool dead;
    godot::Vector3 target;
    // Where the lobby owner last saw the enemy; the enemy stands at the origin.
    godot::Vector3 remote;
    // The velocity the enemy has before the frame.
    godot::Vector3 velocity_before;
    godot::Vector3 expected_velocity;
    // Where the enemy stands after the frame, when it is not simply moved by
    // one frame of its velocity.
    std::optional<godot::Vector3> expected_position;
};

// One physics frame of an enemy 1 unit above the ground (nothing to slide on).
TEST_F(EnemyTest, PhysicsBranches) {
    const godot::Vector3 death_velocity(0, 0, -2);
    const godot::Vector3 far(40, 1, 0);
    const SteeringCase cases[] = {
        {"no target stands still", true, false, false, {10, 1, 0}, {}, {3, 0, 0}, {0, 0, 0}, std::nullopt},
        {"dead without a target stands still", true, false, true, {10, 1, 0}, {}, {}, {0, 0, 0}, std::nullopt},
        {"dead with a target keeps its death velocity",
         true,
         true,
         true,
         {10, 1, 0},
         {},
         {},
         death_velocity,
         std::nullopt},
        {"owner steers at 1 unit a second", true, true, false, {10, 1, 0}, {}, {}, {1, 0, 0}, std::nullopt},
        {"owner steers in 3-D", true, true, false, {0, 4, 4}, {}, {}, {0, 0.6f, 0.8f}, std::nullopt},
        {"owner on its target stands still", true, true, false, {0, 1, 0}, {}, {}, {0, 0, 0}, std::nullopt},
        // A peer's character sent to 3e38 turned its chasers' places into NaN
        // on the owner, for good: a target outside the arena is not chased.
        {"owner with a target outside the arena stands still",
         true,
         true,
         false,
         {3e38f, 3e38f, 3e38f},
         {},
         {3, 0, 0},
         {0, 0, 0},
         std::nullopt},
        {"owner with a target at no number stands still",
         true,
         true,
         false,
         {std::numeric_limits<float>::quiet_NaN(), 1, 0},
         {},
         {},
         {0, 0, 0},
         std::nullopt},
        {"mirror with a target outside the arena stands still",
         false,
         true,
         false,
         {0, 1, Arena::HALF_WIDTH + 1},
         {0, 1, 0},
         {},
         {0, 0, 0},
         std::nullopt},
        {"mirror on the reported place moves at 1",
         false,
         true,
         false,
         {10, 1, 0},
         {0, 1, 0},
         {},
         {1, 0, 0},
         std::nullopt},
        {"mirror 15 units off catches up at 1.5",
         false,
         true,
         false,
         {10, 1, 0},
         {-15, 1, 0},
         {},
         {1.5f, 0, 0},
         std::nullopt},
        {"mirror exactly 30 units off catches up at 2",
         false,
         true,
         false,
         {0, 1, 10},
         {30, 1, 0},
         {},
         {0, 0, 2},
         std::nullopt},
        {"mirror beyond 30 units jumps and keeps its velocity",
         false,
         true,
         false,
         {10, 1, 0},
         {30.01f, 1, 0},
         {0.5f, 0, 0},
         {0.5f, 0, 0},
         godot::Vector3(30.01f + 0.5f / 60.0f, 1, 0)},
        {"mirror without a target never jumps",
         false,
         false,
         false,
         {10, 1, 0},
         far,
         {},
         {0, 0, 0},
         godot::Vector3(0, 1, 0)},
        {"dead mirror keeps its death velocity and never jumps",
         false,
         true,
         true,
         {10, 1, 0},
         far,
         {},
         death_velocity,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        as_machine(c.lobby_owner, true);
        Enemy* enemy = add_enemy(TROLL, 7, godot::Vector3(0, 1, 0));
        enemy->set_death_velocity(death_velocity);
        EXPECT_EQ(enemy->is_local_authority(), c.lobby_owner);
        if (c.has_target) {
            enemy->set_target_player(add_player(3, c.target));
        }
        if (!c.lobby_owner) {
            enemy->set_remote_position(c.remote);
        }
        if (c.dead) {
            enemy->die(false);
        }
        enemy->set_velocity(c.velocity_before);

        physics_frame();
        expect_near(enemy->get_velocity(), c.expected_velocity);
        const godot::Vector3 expected_position =
            c.expected_position.value_or(godot::Vector3(0, 1, 0) + c.expected_velocity * static_cast<float>(FRAME));
        expect_near(enemy->get_global_position(), expected_position, 1e-3f);
        godot::memdelete(enemy);
        for (godot::Node* player = arena->get_node_or_null(godot::NodePath("Player3")); player != nullptr;
             player = arena->get_node_or_null(godot::NodePath("Player3"))) {
            godot::memdelete(player);
        }
    }
}

TEST_F(EnemyTest, SteeringTurnsTheFrontTowardTheTargetAndNotForATargetStraightAbove) {
    as_machine(true, false);
    Enemy* enemy = add_enemy(TROLL, 8, godot::Vector3(0, 1, 0));
    godot::Node3D* player = add_player(3, godot::Vector3(5, 1, 0));
    enemy->set_target_player(player);
    const godot::Vector3 direction = enemy->look_at_target_player();
    expect_near(direction, godot::Vector3(1, 0, 0));
    // The +Z side faces the target.
    expect_near(enemy->get_global_transform().basis.get_column(2), godot::Vector3(1, 0, 0));

    const godot::Basis before = enemy->get_global_transform().basis;
    player->set_global_position(godot::Vector3(0, 9, 0));
    expect_near(enemy->look_at_target_player(), godot::Vector3(0, 1, 0));
    EXPECT_TRUE(enemy->get_global_transform().basis.is_equal_approx(before));
}

TEST_F(EnemyTest, EachEnemySceneHasItsTypeAndTheNodesTheCodeLooksUp) {
    const struct {
        const char* scene;
        uint32_t type;
        double death_length;
    } cases[] = {{BALLOCTOPUS, 0, 1.3}, {SHADOW_BAT, 1, 1.0}, {TROLL, 2, 1.6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        auto* enemy = godot::Object::cast_to<Enemy>(add_scene(c.scene));
        ASSERT_NE(enemy, nullptr);
        EXPECT_EQ(enemy->get_enemy_type(), c.type);
        EXPECT_EQ(enemy->get_collision_layer(), 4u);
        EXPECT_NE(enemy->get_node_or_null(godot::NodePath("CriticalHitArea")), nullptr);
        EXPECT_NE(enemy->get_node_or_null(godot::NodePath("CollisionShape3D")), nullptr);
        const auto* timer = enemy->get_node<godot::Timer>(godot::NodePath("DeathTimer"));
        EXPECT_DOUBLE_EQ(timer->get_wait_time(), c.death_length);
        const auto* player = enemy->get_node<godot::AnimationPlayer>(godot::NodePath("AnimationPlayer"));
        for (const char* name : {"Move", "Attack", "Death"}) {
            EXPECT_TRUE(player->has_animation(name)) << name;
        }
        godot::memdelete(enemy);
    }
}

TEST_F(EnemyTest, IdsCountOnAcrossMatchesAndAGivenIdLeavesTheCounter) {
    auto* first = godot::Object::cast_to<Enemy>(add_scene(TROLL));
    first->assign_random_name();
    const int64_t start = first->get_id();
    EXPECT_GE(start, 1);
    EXPECT_EQ(first->get_name(), godot::StringName(godot::String::num_int64(start)));

    auto* given = godot::Object::cast_to<Enemy>(add_scene(SHADOW_BAT));
    given->set_enemy_id(42);
    EXPECT_EQ(given->get_name(), godot::StringName("42"));

    auto* next = godot::Object::cast_to<Enemy>(add_scene(BALLOCTOPUS));
    next->assign_random_name();
    EXPECT_EQ(next->get_id(), start + 1);
}

TEST_F(EnemyTest, TargetIdsComeFromThePlayersMetaEntry) {
    Enemy* enemy = add_enemy(TROLL, 9, godot::Vector3(0, 1, 0));
    EXPECT_EQ(enemy->get_target_player_id(), 0);
    EXPECT_TRUE(enemy->is_targeting_player(0));
    EXPECT_FALSE(enemy->is_targeting_player(5));
    enemy->set_target_player(add_player(5, godot::Vector3(3, 1, 0)));
    EXPECT_EQ(enemy->get_target_player_id(), 5);
    EXPECT_TRUE(enemy->is_targeting_player(5));
    EXPECT_FALSE(enemy->is_targeting_player(0));
    enemy->reset_target_player();
    EXPECT_TRUE(enemy->is_targeting_player(0));
}

TEST_F(EnemyTest, TheCriticalHitAreaIsTheChildOrElseTheEnemy) {
    Enemy* enemy = add_enemy(TROLL, 10, godot::Vector3(2, 0, 3));
    expect_near(enemy->get_critical_hit_area(), godot::Vector3(2, 1.9f, 3));
    godot::memdelete(enemy->get_node<godot::Node>(godot::NodePath("CriticalHitArea")));
    auto* bare = memnew(Enemy);
    bare->set_position(godot::Vector3(4, 0, 4));
    arena->add_child(bare);
    expect_near(bare->get_critical_hit_area(), godot::Vector3(4, 0, 4));
}

TEST_F(EnemyTest, ItDiesOnceSendingOneMessageAndShowingOneNumberOnlyWhenBroadcasting) {
    const struct {
        const char* name;
        bool online;
        bool broadcast;
        std::vector<int64_t> sent;
        int numbers;
    } cases[] = {
        {"online, broadcast", true, true, {11}, 1},
        {"online, silent", true, false, {}, 0},
        {"offline, broadcast", false, true, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        as_machine(true, c.online);
        Enemy* enemy = add_enemy(TROLL, 11, godot::Vector3(1, 0, 1));
        EXPECT_TRUE(enemy->die(c.broadcast));
        EXPECT_FALSE(enemy->die(c.broadcast));
        EXPECT_FALSE(enemy->die(true));
        EXPECT_TRUE(enemy->is_dead());
        EXPECT_EQ(enemy->get_collision_layer(), 32u);
        EXPECT_EQ(enemy->get_collision_mask(), 1u);
        EXPECT_EQ(enemy_died_ids(drain_outgoing()), c.sent);
        EXPECT_EQ(count_indicators(enemy), c.numbers);
        EXPECT_EQ(enemy->get_node<godot::AnimationPlayer>(godot::NodePath("AnimationPlayer"))->get_current_animation(),
                  godot::String("Death"));
        godot::memdelete(enemy);
    }
}

TEST_F(EnemyTest, AfterTheDeathAnimationItAnnouncesItsDeathThenGoes) {
    as_machine(true, false);
    Enemy* enemy = add_enemy(SHADOW_BAT, 12, godot::Vector3(3, 2, -4));
    enemy->set_target_player(add_player(3, godot::Vector3(10, 1, 0)));
    deaths->watched_instance = enemy->get_instance_id();
    const auto* timer = enemy->get_node<godot::Timer>(godot::NodePath("DeathTimer"));
    EXPECT_TRUE(timer->is_one_shot());
    EXPECT_DOUBLE_EQ(timer->get_wait_time(), 1.0);

    const godot::Vector3 at_death = enemy->get_global_position();
    enemy->die(true);
    const uint64_t instance = enemy->get_instance_id();
    ASSERT_TRUE(run_until([&] { return godot::UtilityFunctions::instance_from_id(instance) == nullptr; }));
    ASSERT_EQ(deaths->deaths.size(), 1u);
    EXPECT_EQ(deaths->deaths[0].enemy_id, 12);
    expect_near(deaths->deaths[0].position, at_death);
    EXPECT_TRUE(deaths->deaths[0].enemy_existed);
}

TEST_F(EnemyTest, AnEnemyWithoutADeathAnimationGoesRightAfterItsDeathSignal) {
    as_machine(true, false);
    auto* enemy = memnew(Enemy);
    enemy->set_enemy_id(13);
    auto* timer = memnew(godot::Timer);
    timer->set_name("DeathTimer");
    enemy->add_child(timer);
    auto* player = memnew(godot::AnimationPlayer);
    player->set_name("AnimationPlayer");
    enemy->add_child(player);
    arena->add_child(enemy);
    deaths->watched_instance = enemy->get_instance_id();
    const uint64_t instance = enemy->get_instance_id();

    enemy->die(false);
    headless::step(FRAME);
    EXPECT_EQ(godot::UtilityFunctions::instance_from_id(static_cast<int64_t>(instance)), nullptr);
    ASSERT_EQ(deaths->deaths.size(), 1u);
    EXPECT_EQ(deaths->deaths[0].enemy_id, 13);
    EXPECT_TRUE(deaths->deaths[0].enemy_existed);
}

TEST_F(EnemyTest, AnEmptyAnimationPlayerPathUsesTheChildAndMoveTakesOverWhenNothingPlays) {
    Enemy* enemy = add_enemy(TROLL, 14, godot::Vector3(0, 1, 0));
    auto* player = enemy->get_node<godot::AnimationPlayer>(godot::NodePath("AnimationPlayer"));
    enemy->attack_target(add_player(3, godot::Vector3(0, 1, 5)));
    EXPECT_EQ(player->get_current_animation(), godot::String("Attack"));
    ASSERT_TRUE(run_until([&] { return player->get_current_animation() == godot::String("Move"); }));
}

TEST_F(EnemyTest, AReportedPositionOutsideTheArenaIsDroppedWithOneWarningABurst) {
    as_machine(false, true);
    Enemy* enemy = add_enemy(TROLL, 15, godot::Vector3(0, 1, 0));
    enemy->set_target_player(add_player(3, godot::Vector3(10, 1, 0)));
    enemy->set_remote_position(godot::Vector3(0, 1, 0));
    brondavel_test::LogCapture log;
    for (int burst = 0; burst < 50; ++burst) {
        enemy->set_remote_position(godot::Vector3(std::numeric_limits<float>::quiet_NaN(), 1, 0));
        enemy->set_remote_position(godot::Vector3(0, std::numeric_limits<float>::infinity(), 0));
        enemy->set_remote_position(godot::Vector3(1e6f, 1, 0));
        enemy->set_remote_position(godot::Vector3(3e38f, 3e38f, 3e38f));
    }
    EXPECT_EQ(log.count_containing("outside the arena"), 1u);
    physics_frame();
    expect_near(enemy->get_velocity(), godot::Vector3(1, 0, 0));
    EXPECT_LT(enemy->get_global_position().x, 1.0f);
    // A place inside the arena, however far, is taken: the mirror jumps there.
    enemy->set_remote_position(godot::Vector3(Arena::HALF_WIDTH, 1, 0));
    physics_frame();
    EXPECT_GT(enemy->get_global_position().x, Arena::HALF_WIDTH - 1);
}

TEST_F(EnemyTest, InsideTheEditorItRegistersNothingAndIsNotRemote) {
    as_machine(false, true);
    headless::set_editor_hint(true);
    Enemy* enemy = add_enemy(TROLL, 16, godot::Vector3(0, 1, 0));
    EXPECT_TRUE(enemy->is_local_authority());
    enemy->die(true);
    headless::set_editor_hint(false);
    EXPECT_TRUE(enemy_died_ids(drain_outgoing()).empty());
}

} // namespace
