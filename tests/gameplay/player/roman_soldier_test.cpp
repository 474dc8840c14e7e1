// The player character on its scene in a physics arena: keyboard and touch
// steering through injected input, the choice of animations, contacts from
// real physics, and the states it sends and follows.
#include "player_fixture.hpp"

#include "assets/arena.hpp"
#include "assets/consumables/gold.hpp"
#include "assets/enemies/enemy.hpp"
#include "control/damage_indicator.hpp"
#include "control/touch_event_listener.hpp"
#include "control/touch_screen_interface.hpp"
#include "game_events/player_actioned_event.hpp"
#include "message_helpers.hpp"
#include "util/vector_util.hpp"

#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/kinematic_collision3d.hpp>
#include <godot_cpp/classes/label3d.hpp>

#include <headless/runtime.hpp>

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace godot;

constexpr float TURN = 0.034906588f;
constexpr const char* TROLL = "res://assets/enemies/troll/troll.tscn";
constexpr const char* JEWEL = "res://assets/consumables/jewel/jewel.tscn";

std::string current(AnimationPlayer* player) { return String(player->get_current_animation()).utf8().get_data(); }

class RomanSoldierTest : public player_test::PlayerTest {
protected:
    void TearDown() override {
        for (const char* action : {"ui_up", "ui_down", "ui_left", "ui_right", "primary_skill", "secondary_skill"}) {
            headless::release_action(action);
        }
        for (int32_t index = 0; index < 3; ++index) {
            headless::touch_screen(index, Vector2(), false);
        }
        headless::step(1.0 / 60.0);
        headless::set_feature_tags({});
        PlayerTest::TearDown();
    }

    static AnimationPlayer* body_animations(RomanSoldier* character) {
        return character->get_node<AnimationPlayer>("Model/AnimationPlayer");
    }
    static AnimationPlayer* light_animations(RomanSoldier* character) {
        return character->get_node<AnimationPlayer>("Model/LightAnimationPlayer");
    }
    static float yaw(RomanSoldier* character) { return static_cast<float>(character->get_global_rotation().y); }
    static float pitch(RomanSoldier* character) {
        return static_cast<float>(character->get_node<Camera3D>("Camera3D")->get_global_rotation_degrees().x);
    }
};

TEST_F(RomanSoldierTest, SceneHoldsWhatTheCharacterLooksUp) {
    RomanSoldier* character = add_character(7, true, Vector3());
    ASSERT_NE(character, nullptr);
    EXPECT_NE(body_animations(character), nullptr);
    EXPECT_NE(light_animations(character), nullptr);
    EXPECT_EQ(static_cast<int64_t>(character->get_meta("player_id")), 7);
    character->set_player_name("Añna");
    EXPECT_EQ(character->get_node<Label3D>("NameLabel")->get_text(), String::utf8("Añna"));
    EXPECT_NEAR(pitch(character), -40.0f, 1e-3);
    EXPECT_TRUE(character->is_serialisation_enabled_for_this_instance());
    EXPECT_EQ(character->get_touch_screen_interface(), nullptr);
}

struct KeyboardCase {
    const char* what;
    std::vector<const char*> actions;
    float turn;
    float speed;
};

TEST_F(RomanSoldierTest, KeyboardTurnsAndMoves) {
    RomanSoldier* character = add_character(1, true, Vector3());
    const KeyboardCase cases[] = {
        {"nothing", {}, 0, 0},
        {"up", {"ui_up"}, 0, 5},
        {"down", {"ui_down"}, 0, -5},
        {"up beats down", {"ui_up", "ui_down"}, 0, 5},
        {"left", {"ui_left"}, TURN, 0},
        {"right", {"ui_right"}, -TURN, 0},
        {"left beats right", {"ui_left", "ui_right"}, TURN, 0},
        {"left backing up is mirrored", {"ui_left", "ui_down"}, -TURN, -5},
        {"right backing up is mirrored", {"ui_right", "ui_down"}, TURN, -5},
        {"up and left", {"ui_up", "ui_left"}, TURN, 5},
        {"both turns while up and down", {"ui_up", "ui_down", "ui_right"}, TURN, 5},
    };
    for (const KeyboardCase& c : cases) {
        SCOPED_TRACE(c.what);
        character->set_rotation(Vector3());
        for (const char* action : c.actions) {
            headless::press_action(action);
        }
        physics_frame();
        EXPECT_NEAR(yaw(character), c.turn, 1e-5);
        const Vector3 expected = Vector3(std::sin(c.turn), 0, std::cos(c.turn)) * c.speed;
        EXPECT_NEAR(character->get_velocity().x, expected.x, 1e-4);
        // The slide along the ground may leave a trace of vertical speed.
        EXPECT_NEAR(character->get_velocity().y, 0, 1e-3);
        EXPECT_NEAR(character->get_velocity().z, expected.z, 1e-4);
        for (const char* action : c.actions) {
            headless::release_action(action);
        }
        physics_frame();
    }
}

TEST_F(RomanSoldierTest, AttackKeysActOnRelease) {
    RomanSoldier* character = add_character(1, true, Vector3());
    physics_frame();
    headless::press_action("primary_skill");
    physics_frame();
    physics_frame();
    EXPECT_EQ(current(body_animations(character)), "idle");
    headless::release_action("primary_skill");
    physics_frame();
    EXPECT_EQ(current(body_animations(character)), "swing");
    EXPECT_EQ(current(light_animations(character)), "light");
    EXPECT_FALSE(character->is_using_primary_skill());
    headless::press_action("secondary_skill");
    physics_frame();
    EXPECT_EQ(current(body_animations(character)), "swing");
    headless::release_action("secondary_skill");
    physics_frame();
    EXPECT_EQ(current(body_animations(character)), "spinattack");
    EXPECT_EQ(current(light_animations(character)), "light2");
}

struct AnimationCase {
    const char* playing;
    bool primary;
    bool secondary;
    bool moving;
    const char* body;
    const char* light;
};

TEST_F(RomanSoldierTest, AnimationFollowsRequestsAndMotion) {
    RomanSoldier* character = add_character(1, false, Vector3());
    AnimationPlayer* body = body_animations(character);
    AnimationPlayer* light = light_animations(character);
    const AnimationCase cases[] = {
        {"idle", false, false, false, "idle", ""},
        {"idle", false, false, true, "run", ""},
        {"run", false, false, false, "idle", ""},
        {"swing", false, false, true, "swing", ""},
        {"spinattack", false, false, false, "spinattack", ""},
        {"idle", true, false, false, "swing", "light"},
        {"run", true, true, true, "swing", "light"},
        {"swing", true, true, false, "spinattack", "light2"},
        {"swing", true, false, false, "swing", ""},
        {"idle", false, true, false, "spinattack", "light2"},
        {"swing", false, true, false, "spinattack", "light2"},
        {"spinattack", false, true, false, "spinattack", ""},
    };
    for (const AnimationCase& c : cases) {
        SCOPED_TRACE(std::string(c.playing) + (c.primary ? " primary" : "") + (c.secondary ? " secondary" : ""));
        body->play(c.playing);
        light->stop();
        character->set_velocity(c.moving ? Vector3(1, 0, 0) : Vector3());
        character->set_is_using_primary_skill(c.primary)->set_is_using_secondary_skill(c.secondary);
        character->process_animations();
        EXPECT_EQ(current(body), c.body);
        EXPECT_EQ(current(light), c.light);
        EXPECT_FALSE(character->is_using_primary_skill());
        EXPECT_FALSE(character->is_using_secondary_skill());
    }
}

TEST_F(RomanSoldierTest, RunningIntoAnEnemyStartsItsAttack) {
    RomanSoldier* character = add_character(1, true, Vector3());
    Enemy* enemy = add_enemy(TROLL, 31, Vector3(0, 0, 4));
    auto* enemy_animations = enemy->get_node<AnimationPlayer>("AnimationPlayer");
    headless::press_action("ui_up");
    EXPECT_TRUE(run_until([&] { return current(enemy_animations) == "Attack"; }));
    EXPECT_TRUE(gold->gold_ids.empty());
    EXPECT_GT(character->get_position().z, 1.0f);
}

TEST_F(RomanSoldierTest, GoldContactIsReportedOncePerContactEachFrame) {
    RomanSoldier* character = add_character(1, true, Vector3());
    auto* jewel = Object::cast_to<Gold>(add_scene(JEWEL));
    ASSERT_NE(jewel, nullptr);
    jewel->set_id(55);
    jewel->set_position(Vector3(0, 0.3f, 2.5f));
    headless::press_action("ui_up");
    int frames_with_contact = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const size_t before = gold->gold_ids.size();
        physics_frame();
        size_t contacts = 0;
        for (int32_t i = 0; i < character->get_slide_collision_count(); ++i) {
            Ref<KinematicCollision3D> collision = character->get_slide_collision(i);
            for (int32_t j = 0; j < collision->get_collision_count(); ++j) {
                contacts += Object::cast_to<Gold>(collision->get_collider(j)) != nullptr ? 1 : 0;
            }
        }
        EXPECT_EQ(gold->gold_ids.size() - before, contacts) << "frame " << frame;
        frames_with_contact += contacts > 0 ? 1 : 0;
    }
    EXPECT_GT(frames_with_contact, 0);
    for (int64_t id : gold->gold_ids) {
        EXPECT_EQ(id, 55);
    }
}

TEST_F(RomanSoldierTest, DeadEnemyInTheWayNeitherAttacksNorCounts) {
    add_character(1, true, Vector3());
    Enemy* enemy = add_enemy(TROLL, 32, Vector3(0, 0, 3));
    enemy->die(false);
    auto* enemy_animations = enemy->get_node<AnimationPlayer>("AnimationPlayer");
    headless::press_action("ui_up");
    for (int frame = 0; frame < 60; ++frame) {
        physics_frame();
        EXPECT_NE(current(enemy_animations), "Attack");
    }
    EXPECT_TRUE(gold->gold_ids.empty());
}

TEST_F(RomanSoldierTest, HitAreasShowDamageAndKillOnLeaving) {
    const auto damage_numbers = [](Enemy* enemy) {
        int count = 0;
        for (int32_t i = 0; i < enemy->get_child_count(); ++i) {
            count += Object::cast_to<DamageIndicator>(enemy->get_child(i)) != nullptr ? 1 : 0;
        }
        return count;
    };
    RomanSoldier* character = add_character(1, true, Vector3());
    Enemy* enemy = add_enemy(TROLL, 33, Vector3(0, 0, 1.5f));
    ASSERT_EQ(damage_numbers(enemy), 0);
    physics_frame();
    physics_frame();
    EXPECT_FALSE(enemy->is_dead());
    // Entering an area shows a damage number over the enemy: one for each
    // of the two areas it stands in.
    EXPECT_EQ(damage_numbers(enemy), 2);
    // Moving the enemy out of both areas kills it once, and the kill shows one more.
    enemy->set_position(Vector3(0, 0, 20));
    physics_frame();
    physics_frame();
    EXPECT_TRUE(enemy->is_dead());
    EXPECT_EQ(damage_numbers(enemy), 3);
    (void)character;
}

// Only on devices with a touch feature tag, and only for the local player.
TEST_F(RomanSoldierTest, TouchControlsOnTouchDevicesOnly) {
    struct TagCase {
        std::vector<std::string> tags;
        bool local;
        bool controls;
    };
    const TagCase cases[] = {
        {{}, true, false},     {{"mobile"}, true, true},   {{"android"}, true, true},
        {{"ios"}, true, true}, {{"mobile"}, false, false}, {{"pc", "linux"}, true, false},
    };
    int64_t id = 100;
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.tags.empty() ? std::string("no tags") : c.tags.front());
        headless::set_feature_tags(c.tags);
        ++id;
        RomanSoldier* character = add_character(id, c.local, Vector3(static_cast<float>(id), 0, 0));
        EXPECT_EQ(character->get_touch_screen_interface() != nullptr, c.controls);
    }
}

class TouchSteeringTest : public RomanSoldierTest {
protected:
    void SetUp() override {
        RomanSoldierTest::SetUp();
        headless::set_screen_size(Vector2(1000, 600));
        headless::set_feature_tags({"mobile"});
        character = add_character(1, true, Vector3());
        ASSERT_NE(character, nullptr);
        controls = character->get_touch_screen_interface();
        ASSERT_NE(controls, nullptr);
        physics_frame();
    }

    RomanSoldier* character = nullptr;
    TouchScreenInterface* controls = nullptr;
};

TEST_F(TouchSteeringTest, KeyboardIsIgnoredWithTouchControls) {
    headless::press_action("ui_up");
    headless::press_action("ui_left");
    physics_frame();
    EXPECT_EQ(character->get_velocity(), Vector3());
    EXPECT_EQ(yaw(character), 0.0f);
}

TEST_F(TouchSteeringTest, RightDragTurnsOnceByTheClampedMotion) {
    headless::touch_screen(1, Vector2(700, 300), true);
    physics_frame();
    headless::drag_on_screen(1, Vector2(740, 300), Vector2(40, 0));
    physics_frame();
    const float expected = 15.0f * -0.008726647f;
    EXPECT_NEAR(yaw(character), expected, 1e-5);
    // The finger stays: nothing more turns.
    physics_frame();
    physics_frame();
    EXPECT_NEAR(yaw(character), expected, 1e-5);
    headless::drag_on_screen(1, Vector2(736, 300), Vector2(-4, 0));
    physics_frame();
    EXPECT_NEAR(yaw(character), expected + 4.0f * 0.008726647f, 1e-5);
}

TEST_F(TouchSteeringTest, PitchStaysWithinItsLimitsAndReturns) {
    headless::touch_screen(1, Vector2(700, 300), true);
    physics_frame();
    headless::drag_on_screen(1, Vector2(700, 200), Vector2(0, -1000));
    physics_frame();
    EXPECT_NEAR(pitch(character), -25.0f, 1e-3);
    headless::drag_on_screen(1, Vector2(700, 400), Vector2(0, 1000));
    physics_frame();
    EXPECT_NEAR(pitch(character), -70.0f, 1e-3);
    // Held without dragging: the camera stays.
    physics_frame();
    EXPECT_NEAR(pitch(character), -70.0f, 1e-3);
    headless::touch_screen(1, Vector2(700, 400), false);
    physics_frame();
    EXPECT_NEAR(pitch(character), -68.0f, 1e-3);
    EXPECT_TRUE(run_until([&] { return std::abs(pitch(character) + 40.0f) < 1e-3; }));
    // From 1.5 degrees off the default, one frame lands on it.
    auto* camera = character->get_node<Camera3D>("Camera3D");
    Vector3 rotation = camera->get_global_rotation_degrees();
    camera->set_global_rotation_degrees(Vector3(-41.5f, rotation.y, rotation.z));
    physics_frame();
    EXPECT_NEAR(pitch(character), -40.0f, 1e-3);
}

TEST_F(TouchSteeringTest, LeftStickMovesRelativeToTheYaw) {
    headless::touch_screen(0, Vector2(200, 300), true);
    physics_frame();
    EXPECT_EQ(character->get_velocity(), Vector3());
    headless::drag_on_screen(0, Vector2(200, 250), Vector2(0, -50));
    physics_frame();
    EXPECT_NEAR(character->get_velocity().z, 5.0f, 1e-4);
    EXPECT_NEAR(character->get_velocity().x, 0.0f, 1e-4);
    headless::drag_on_screen(0, Vector2(150, 300), Vector2(-50, 50));
    physics_frame();
    // Finger left of its press point: the stick points right.
    EXPECT_NEAR(character->get_velocity().x, 5.0f, 1e-4);
    headless::touch_screen(0, Vector2(150, 300), false);
    physics_frame();
    EXPECT_EQ(character->get_velocity(), Vector3());
}

TEST_F(TouchSteeringTest, AttackButtonRequestsASwing) {
    headless::touch_screen(2, Vector2(840, 440), true);
    physics_frame();
    headless::touch_screen(2, Vector2(840, 440), false);
    physics_frame();
    EXPECT_EQ(current(body_animations(character)), "swing");
}

TEST_F(RomanSoldierTest, LocalStateIsSerialisedWithPlayingAttacks) {
    RomanSoldier* character = add_character(1, true, Vector3(1, 0, 2));
    character->set_velocity(Vector3(0, 0, 5));
    body_animations(character)->play("swing");
    std::unique_ptr<game_events::GameEvent> event = character->serialise_state();
    ASSERT_NE(event, nullptr);
    const std::string bytes = network_test::message_bytes(std::move(*event));
    IncomingMessage message(1, 1, bytes);
    ASSERT_TRUE(message.deserialise());
    const flatice::PlayerActioned* state = message.get_message()->message_as_PLAYER_ACTIONED();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->position().x(), 1.0f);
    EXPECT_EQ(state->position().z(), 2.0f);
    EXPECT_EQ(state->velocity().z(), 5.0f);
    EXPECT_TRUE(state->is_using_primary_skill());
    EXPECT_FALSE(state->is_using_secondary_skill());
}

std::string actioned(const Vector3& position, const Vector3& velocity, float yaw, bool primary = false) {
    game_events::PlayerActionedEvent event;
    event.set_position(position).set_velocity(velocity).set_y_rotation(yaw).set_is_using_primary_skill(primary);
    return network_test::message_bytes(std::move(event));
}

void route(RomanSoldierManager& roster, int64_t sender, const std::string& bytes) {
    IncomingMessage message(sender, 1, bytes);
    ASSERT_TRUE(message.deserialise());
    roster.unsafe_process_network_event(std::move(message));
}

TEST_F(RomanSoldierTest, RemoteCopyTakesTheLastStateOfTheFrame) {
    RomanSoldier* remote = add_character(2, false, Vector3());
    EXPECT_FALSE(remote->is_serialisation_enabled_for_this_instance());
    route(*roster, 2, actioned(Vector3(3, 0, 0), Vector3(1, 0, 0), 0.5f));
    route(*roster, 2, actioned(Vector3(0, 0, 4), Vector3(0, 0, 2), 1.0f, true));
    physics_frame();
    EXPECT_EQ(remote->get_remote_position(), Vector3(0, 0, 4));
    EXPECT_EQ(remote->get_remote_velocity(), Vector3(0, 0, 2));
    EXPECT_EQ(remote->get_remote_rotation(), 1.0f);
    EXPECT_EQ(current(body_animations(remote)), "swing");
    physics_frame();
    // Four units off: the copy jumps onto the state and takes its velocity.
    EXPECT_NEAR(remote->get_position().z, 4.0f + 2.0f / 60.0f, 1e-3);
}

// A PLAYER_ACTIONED of every field 3e38 was taken (only what was not finite
// was dropped): the copy went off to nowhere, and the enemies chasing it with
// it. A state no character can be in is dropped, with one warning a burst.
TEST_F(RomanSoldierTest, StatesNoCharacterCanBeInAreDroppedWithOneWarning) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float huge = 3e38f;
    const struct {
        const char* name;
        Vector3 position;
        Vector3 velocity;
        float yaw;
    } refused[] = {
        {"a position that is not a number", Vector3(nan, 0, 0), Vector3(), 0},
        {"an infinite velocity", Vector3(), Vector3(0, inf, 0), 0},
        {"a yaw that is not a number", Vector3(), Vector3(), nan},
        {"every field huge", Vector3(huge, huge, huge), Vector3(huge, huge, huge), huge},
        {"a position far off the island", Vector3(Arena::HALF_WIDTH + 1, 0, 0), Vector3(), 0},
        {"a position under the floor", Vector3(0, Arena::FALL_FLOOR - 1, 0), Vector3(), 0},
        {"a position over the ceiling", Vector3(0, Arena::CEILING + 1, 0), Vector3(), 0},
        {"a speed no character reaches", Vector3(), Vector3(RomanSoldier::MAX_REPORTED_SPEED + 0.5f, 0, 0), 0},
        {"a yaw of many turns", Vector3(), Vector3(), 100.0f},
    };
    RomanSoldier* remote = add_character(2, false, Vector3());
    route(*roster, 2, actioned(Vector3(1, 0, 2), Vector3(0, 0, 5), 0.5f));
    physics_frame();
    brondavel_test::LogCapture log;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        route(*roster, 2, actioned(c.position, c.velocity, c.yaw));
        physics_frame();
        EXPECT_EQ(remote->get_remote_position(), Vector3(1, 0, 2));
        EXPECT_EQ(remote->get_remote_velocity(), Vector3(0, 0, 5));
        EXPECT_EQ(remote->get_remote_rotation(), 0.5f);
        EXPECT_TRUE(VectorUtil::is_finite(remote->get_position()));
        EXPECT_LT(remote->get_position().length(), 10.0f);
    }
    EXPECT_EQ(log.count(spdlog::level::warn), 1u);
    // The limits themselves are a state a character can be in.
    route(*roster, 2,
          actioned(Vector3(Arena::HALF_WIDTH, Arena::CEILING, -Arena::HALF_WIDTH),
                   Vector3(0, 0, RomanSoldier::MAX_REPORTED_SPEED), -3.0f));
    physics_frame();
    EXPECT_EQ(remote->get_remote_position(), Vector3(Arena::HALF_WIDTH, Arena::CEILING, -Arena::HALF_WIDTH));
    EXPECT_EQ(remote->get_remote_rotation(), -3.0f);
}

} // namespace
