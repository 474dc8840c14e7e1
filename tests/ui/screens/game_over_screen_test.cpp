// The game-over screen: its texts from the session, and its two ways out.
#include "screens_fixture.hpp"

#include "scene_recorder.hpp"

#include "autoload/game_session_data.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

namespace ui_test {
namespace {

// Scene shown in every test in this file.
constexpr const char* GAME_OVER = "res://screens/GameOverScreen.tscn";

using GameOverScreenTest = ScreensTest;

// The reason is kept as a raw integer and cast to the enum, so a value outside the named ones (7)
// can be tested.
struct ReasonCase {
    int32_t reason;
    int32_t score;
    std::string reason_text;
    std::string score_text;
};

TEST_F(GameOverScreenTest, ShowsTheScoreAndWhyTheMatchEnded) {
    const std::vector<ReasonCase> cases = {
        {0, 12, "Internet connection lost", "12"},
        {1, 0, "The game host disconnected", "0"},
        {2, 987654, "Time over", "987654"},
        {7, -3, "Unknown", "-3"},
    };
    // Each case shows a fresh screen and frees it with a step, so the next case never finds the
    // previous one. Reason 7 shows "Unknown", and a negative score keeps its sign.
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.reason_text);
        session_data()->set_game_score(c.score).set_reason_for_game_finishing(
            static_cast<GameSessionData::REASON_FINISHED>(c.reason));
        godot::Node* screen = show_scene(GAME_OVER);
        ASSERT_NE(screen, nullptr);
        auto* reason = screen->get_node<godot::Label>(godot::NodePath("GameOverReasonLabel"));
        EXPECT_TRUE(reason->is_visible());
        EXPECT_EQ(text_of(reason), c.reason_text);
        EXPECT_EQ(text_of(screen->get_node<godot::Label>(godot::NodePath("ScoreLabel"))), c.score_text);
        // The screen must not process frames, physics or input.
        EXPECT_FALSE(screen->is_processing());
        EXPECT_FALSE(screen->is_physics_processing());
        EXPECT_FALSE(screen->is_processing_input());
        screen->queue_free();
        headless::step();
    }
    // Clears the score and reason so later tests start without them.
    session_data()->clear();
}

// The play-again flag before the click, its expected value after, and the scene the click must
// lead to.
struct ExitCase {
    std::string button;
    bool play_again_before;
    bool play_again_after;
    std::string target;
};

TEST_F(GameOverScreenTest, PlayAgainLeadsToTheLobbyAndQuitLeadsHome) {
    const std::vector<ExitCase> cases = {
        {"PlayAgainButton", false, true, "res://screens/LobbyScreen.tscn"},
        {"QuitButton", true, false, "res://screens/HomeScreen.tscn"},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.button);
        // The flag starts at the opposite of the expected value, so the check shows the button
        // itself wrote it.
        session_data()->set_play_again(c.play_again_before);
        godot::Node* screen = show_scene(GAME_OVER);
        ASSERT_NE(screen, nullptr);
        // Outside the tree, so that the switch leaves it alone.
        SceneRecorder* recorder = SceneRecorder::listen();
        click_on(screen->get_node<godot::Button>(godot::NodePath(c.button.c_str())));
        EXPECT_TRUE(run_until_current(c.target));
        // The loading screen must appear under the root before the target.
        EXPECT_EQ(recorder->scenes, (std::vector<std::string>{"res://screens/LoadingScreen.tscn", c.target}));
        // The recorder is outside the tree, so it is deleted here by hand.
        memdelete(recorder);
        EXPECT_EQ(session_data()->reset_play_again(), c.play_again_after);
        headless::step();
    }
    EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
}

// Both buttons pressed in one frame: the first one's switch goes ahead, the
// second is ignored and so is its flag (Play again then Quit left the flag
// off while the lobby was loading).
TEST_F(GameOverScreenTest, OfTwoButtonsInOneFrameTheFirstSetsTheFlag) {
    // Emits "pressed" directly, twice within one frame, without going through input. The flag
    // starts opposite to what the first button sets.
    const struct {
        const char* first;
        const char* second;
        bool play_again;
        const char* target;
    } cases[] = {
        {"PlayAgainButton", "QuitButton", true, "res://screens/LobbyScreen.tscn"},
        {"QuitButton", "PlayAgainButton", false, "res://screens/HomeScreen.tscn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        session_data()->set_play_again(!c.play_again);
        godot::Node* screen = show_scene(GAME_OVER);
        ASSERT_NE(screen, nullptr);
        screen->get_node<godot::Button>(godot::NodePath(c.first))->emit_signal("pressed");
        screen->get_node<godot::Button>(godot::NodePath(c.second))->emit_signal("pressed");
        EXPECT_TRUE(run_until_current(c.target));
        // The value left by the first button must survive the ignored second press.
        EXPECT_EQ(session_data()->reset_play_again(), c.play_again);
        headless::step();
    }
}

} // namespace
} // namespace ui_test
