// The game screen during a match: where the characters start, whose camera is
// current, the countdown on the lobby owner's machine and on the others, the
// frame rate and the microphone toggle.
#include "game_screen_fixture.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/game_session_data.hpp"
#include "screens/game_screen.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/directional_light3d.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

namespace ui_test {
namespace {

std::string text_of(const godot::Label* label) { return label->get_text().utf8().get_data(); }

godot::Label* label(godot::Node* screen, const char* path) {
    return screen->get_node<godot::Label>(godot::NodePath(path));
}

struct SpawnCase {
    int64_t player_id;
    int32_t spawn_index;
    int32_t expected_point;
};

TEST_F(GameScreenTest, EachPlayerStartsAtTheSpawnPointOfItsIndexOrTheFirst) {
    // Four spawn points in the scene: 0 to 3.
    const std::vector<SpawnCase> cases = {
        {11, -1, 0},
        {12, 0, 0},
        {13, 3, 3},
        {14, 4, 0},
    };
    std::vector<MatchPlayer> players;
    for (const SpawnCase& c : cases) {
        players.push_back({c.player_id, "player " + std::to_string(c.player_id), c.player_id == 12, c.spawn_index});
    }
    GameScreen* screen = start_match(12, players);
    ASSERT_NE(screen, nullptr);
    auto* spawn_points = screen->get_node<godot::Node3D>(godot::NodePath("SpawnPoints"));
    ASSERT_EQ(spawn_points->get_child_count(), 4);
    ASSERT_EQ(characters().size(), cases.size());
    for (const SpawnCase& c : cases) {
        SCOPED_TRACE(c.player_id);
        RomanSoldier* character = character_of(c.player_id);
        ASSERT_NE(character, nullptr);
        // A character of the root window, not of the screen.
        EXPECT_EQ(character->get_parent(), headless::root());
        const godot::Vector3 expected =
            godot::Object::cast_to<godot::Node3D>(spawn_points->get_child(c.expected_point))->get_position();
        EXPECT_EQ(character->get_remote_position(), expected);
        EXPECT_NEAR(character->get_position().x, expected.x, 0.05);
        EXPECT_NEAR(character->get_position().z, expected.z, 0.05);
    }
    headless::run_frames(3);
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
    EXPECT_EQ(log.count(spdlog::level::err), 0u);
}

TEST_F(GameScreenTest, WithoutSpawnPointsTheCharacterStartsAtTheOriginWithAnError) {
    session_data()->clear().set_local_player_id(5).set_is_lobby_owner(true);
    session_data()->add_player(GamePlayer(5, "alone", 1, true, 0, 2));
    const godot::Ref<godot::PackedScene> scene = godot::ResourceLoader::get_singleton()->load(GAME);
    ASSERT_TRUE(scene.is_valid());
    godot::Node* screen = scene->instantiate();
    ASSERT_NE(screen, nullptr);
    auto* spawn_points = screen->get_node<godot::Node3D>(godot::NodePath("SpawnPoints"));
    while (spawn_points->get_child_count() > 0) {
        godot::Node* point = spawn_points->get_child(0);
        spawn_points->remove_child(point);
        memdelete(point);
    }
    headless::root()->add_child(screen);
    headless::tree()->set_current_scene(screen);

    RomanSoldier* character = character_of(5);
    ASSERT_NE(character, nullptr);
    EXPECT_EQ(character->get_remote_position(), godot::Vector3());
    EXPECT_EQ(log.count_containing("No spawn point for player 5"), 1u);
}

// Every node of the scene is of its own class (none left as a stand-in for
// an unknown one), the sun among them.
TEST_F(GameScreenTest, EveryNodeOfTheSceneLoadsAsItsClass) {
    GameScreen* screen = start_match(1, {{1, "Aurelia", true, 0}});
    ASSERT_NE(screen, nullptr);
    std::vector<godot::Node*> pending{screen};
    while (!pending.empty()) {
        godot::Node* node = pending.back();
        pending.pop_back();
        EXPECT_EQ(godot::Object::cast_to<godot::MissingNode>(node), nullptr)
            << std::string(godot::String(node->get_path()).utf8().get_data());
        for (int64_t i = 0; i < node->get_child_count(); ++i) {
            pending.push_back(node->get_child(i));
        }
    }
    const auto* sun = screen->get_node<godot::DirectionalLight3D>(godot::NodePath("Sun"));
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->has_shadow());
}

TEST_F(GameScreenTest, OnlyTheLocalCameraIsCurrentAndEveryCharacterCarriesItsName) {
    GameScreen* screen =
        start_match(2, {{1, "Aurelia", true, 0}, {2, "Brutus", false, 1}, {3, "Cassia \xc3\xa9t\xc3\xa9", false, 2}});
    ASSERT_NE(screen, nullptr);
    const struct {
        int64_t id;
        std::string name;
        bool current;
    } expected[] = {{1, "Aurelia", false}, {2, "Brutus", true}, {3, "Cassia \xc3\xa9t\xc3\xa9", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        RomanSoldier* character = character_of(e.id);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->get_node<godot::Camera3D>(godot::NodePath("Camera3D"))->is_current(), e.current);
        EXPECT_EQ(character->get_player_name(), e.name);
        EXPECT_EQ(character->get_node<godot::Label3D>(godot::NodePath("NameLabel"))->get_text(),
                  godot::String::utf8(e.name.c_str()));
    }
}

TEST_F(GameScreenTest, TheOwnersCountdownEndsTheMatchAtItsLastTickWithTimeOver) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    godot::Label* remaining = label(screen, "TimeRemainingLabel");
    remaining->set_text("3");
    ASSERT_TRUE(headless::run_until([&] { return text_of(remaining) == "2"; }, 20.0));
    ASSERT_TRUE(headless::run_until([&] { return text_of(remaining) == "1"; }, 20.0));
    EXPECT_EQ(current_scene_path(), GAME);
    session_data()->set_reason_for_game_finishing(GameSessionData::HOST_DISCONNECTED);
    EXPECT_TRUE(run_until_current(GAME_OVER));
    EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
    EXPECT_TRUE(characters().empty());
}

TEST_F(GameScreenTest, OnTheOtherMachinesTheCountdownStopsAtOneAndWaits) {
    GameScreen* screen = start_match(2, {{1, "owner", true, 0}, {2, "guest", false, 1}});
    ASSERT_NE(screen, nullptr);
    godot::Label* remaining = label(screen, "TimeRemainingLabel");
    auto* timer = screen->get_node<godot::Timer>(godot::NodePath("GameOverTimer"));
    ASSERT_FALSE(timer->is_stopped());
    remaining->set_text("1");
    ASSERT_TRUE(headless::run_until([&] { return timer->is_stopped(); }, 20.0));
    // A second's worth of frames later the screen still waits at 1.
    headless::run_frames(60);
    EXPECT_TRUE(timer->is_stopped());
    EXPECT_EQ(text_of(remaining), "1");
    EXPECT_EQ(current_scene_path(), GAME);
}

TEST_F(GameScreenTest, ALabelWithoutDigitsEndsTheCountdownAtTheFirstTick) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    label(screen, "TimeRemainingLabel")->set_text("soon");
    EXPECT_TRUE(run_until_current(GAME_OVER));
    EXPECT_EQ(session_data()->get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
}

TEST_F(GameScreenTest, TheFrameRateIsShownEveryFrame) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    godot::Label* fps = label(screen, "FPSCounterLabel");
    fps->set_text("");
    headless::step();
    EXPECT_EQ(text_of(fps).rfind("FPS: ", 0), 0u) << text_of(fps);
    EXPECT_GT(text_of(fps).size(), std::string("FPS: ").size());
}

TEST_F(GameScreenTest, GoldDroppedOnTheIslandComesToRestOnItsGround) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    // The screen keeps its (empty) physics callback on.
    EXPECT_TRUE(screen->is_physics_processing());
    // An enemy dies: the gold manager drops its pickup from high above.
    headless::root()
        ->get_node<godot::Node>(godot::NodePath("SignalCarrier"))
        ->emit_signal("signal_enemy_died", int64_t{77}, godot::Vector3(2, 1, 2));
    auto* gold = screen->get_node<godot::Node3D>(godot::NodePath("GoldManager/GoldContainer/77"));
    ASSERT_NE(gold, nullptr);
    EXPECT_GT(gold->get_global_position().y, 10.0);
    // Real physics: it falls onto the island's top face (y = 0) and stays there.
    ASSERT_TRUE(headless::run_until([&] { return gold->get_global_position().y < 0.5; }, 20.0));
    headless::run_frames(60);
    EXPECT_NEAR(gold->get_global_position().y, 0.25, 0.1);
    EXPECT_NEAR(gold->get_global_position().x, 2.0, 0.5);
}

struct VoiceCase {
    std::string name;
    std::vector<MatchPlayer> players;
    AudioProcessManager::AudioProcessMode mode;
};

TEST_F(GameScreenTest, VoiceIsSentToThePeersOnlyInAnOnlineMatch) {
    const std::vector<VoiceCase> cases = {
        {"online", {{1, "owner", true, 0}, {2, "guest", false, 1}}, AudioProcessManager::NETWORK},
        {"offline", {{1, "owner", true, 0}}, AudioProcessManager::IDLE},
    };
    ASSERT_NE(voice_chat(), nullptr);
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        voice_chat()->set_audio_process_mode(AudioProcessManager::IDLE);
        ASSERT_NE(start_match(1, c.players), nullptr);
        EXPECT_EQ(voice_chat()->get_audio_process_mode(), c.mode);
    }
    voice_chat()->set_audio_process_mode(AudioProcessManager::IDLE);
}

TEST_F(GameScreenTest, TheMicrophoneToggleSwitchesVoiceCapture) {
    GameScreen* screen = start_match(1, {{1, "owner", true, 0}});
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(voice_chat(), nullptr);
    voice_chat()->set_process_capture_data(false);
    headless::press_action("voice_chat");
    headless::step();
    EXPECT_TRUE(voice_chat()->is_process_capture_data());
    headless::release_action("voice_chat");
    headless::step();
    EXPECT_FALSE(voice_chat()->is_process_capture_data());
}

} // namespace
} // namespace ui_test
