#include "brondavel_test/engine_fixture.hpp"

#include "autoload/game_session_data.hpp"

#include <gtest/gtest.h>

namespace {

class SessionDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
    void SetUp() override { session = memnew(GameSessionData); }
    void TearDown() override { godot::memdelete(session); }

    GameSessionData* session = nullptr;
};

void expect_new_game_state(const GameSessionData& session) {
    EXPECT_EQ(session.get_game_score(), 0);
    EXPECT_EQ(session.get_difficulty(), 1);
    EXPECT_EQ(session.get_reason_for_game_finishing(), GameSessionData::TIME_OVER);
    EXPECT_EQ(session.get_reason_for_game_finishing_str(), "Time over");
    EXPECT_EQ(session.get_local_player_id(), 0);
    EXPECT_TRUE(session.get_players().empty());
    EXPECT_FALSE(session.is_playing_online());
    EXPECT_EQ(session.get_lobby_owner_id(), 0);
    EXPECT_FALSE(session.is_lobby_owner());
}

TEST_F(SessionDataTest, ANewSessionHoldsTheDefaults) {
    expect_new_game_state(*session);
    EXPECT_FALSE(session->reset_play_again());
}

TEST_F(SessionDataTest, AStoredPlayerIdKeepsItsFirstRecord) {
    session->add_player(GamePlayer(7, "first", 2, false, 1, 0)).add_player(GamePlayer(7, "second", 5, true, 3, 2));
    ASSERT_EQ(session->get_players().size(), 1u);
    const GamePlayer& stored = session->get_players().at(7);
    EXPECT_EQ(stored.get_username(), "first");
    EXPECT_EQ(stored.get_level(), 2);
    EXPECT_FALSE(stored.is_lobby_owner());
}

TEST_F(SessionDataTest, OnlineWithMoreThanOnePlayer) {
    session->add_player(GamePlayer(1, "one", 1, true, 0, 0));
    EXPECT_FALSE(session->is_playing_online());
    session->add_player(GamePlayer(1, "again", 1, true, 0, 0));
    EXPECT_FALSE(session->is_playing_online());
    session->add_player(GamePlayer(2, "two", 1, false, 0, 1));
    EXPECT_TRUE(session->is_playing_online());
    session->clear();
    EXPECT_FALSE(session->is_playing_online());
}

TEST_F(SessionDataTest, TheLobbyOwnerIsTheRecordThatSaysSo) {
    session->add_player(GamePlayer(1, "guest", 1, false, 0, 0))
        .add_player(GamePlayer(-40, "owner", 1, true, 0, 1))
        .add_player(GamePlayer(3, "guest", 1, false, 0, 2));
    EXPECT_EQ(session->get_lobby_owner_id(), -40);

    session->clear().add_player(GamePlayer(1, "guest", 1, false, 0, 0));
    EXPECT_EQ(session->get_lobby_owner_id(), 0);
}

TEST_F(SessionDataTest, PlayAgainSurvivesClearAndIsReadOnce) {
    session->set_play_again(true);
    session->clear();
    EXPECT_TRUE(session->reset_play_again());
    EXPECT_FALSE(session->reset_play_again());
}

TEST_F(SessionDataTest, ClearResetsEverythingElse) {
    session->set_game_score(120)
        .set_difficulty(3)
        .set_local_player_id(55)
        .set_is_lobby_owner(true)
        .set_reason_for_game_finishing(GameSessionData::HOST_DISCONNECTED)
        .add_player(GamePlayer(55, "me", 1, true, 0, 0))
        .add_player(GamePlayer(56, "you", 1, false, 0, 1));
    session->clear();
    expect_new_game_state(*session);
}

TEST_F(SessionDataTest, ASoloGameFillsTheSessionInOneExpression) {
    session->clear().set_difficulty(2).set_local_player_id(77).set_is_lobby_owner(true).add_player(
        GamePlayer(77, "solo", 1, true, 0, 0));
    EXPECT_EQ(session->get_difficulty(), 2);
    EXPECT_EQ(session->get_local_player_id(), 77);
    EXPECT_TRUE(session->is_lobby_owner());
    EXPECT_EQ(session->get_lobby_owner_id(), 77);
    EXPECT_FALSE(session->is_playing_online());
}

TEST_F(SessionDataTest, ReasonTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "Internet connection lost"},
        {1, "The game host disconnected"},
        {2, "Time over"},
        {3, "Unknown"},
        {-1, "Unknown"},
    };
    for (const auto& [value, text] : cases) {
        session->set_reason_for_game_finishing(static_cast<GameSessionData::REASON_FINISHED>(value));
        EXPECT_EQ(session->get_reason_for_game_finishing_str(), text) << value;
    }
}

} // namespace
