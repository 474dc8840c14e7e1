#include "screens/game_player.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

std::string text_of(const GamePlayer& player) {
    std::ostringstream out;
    out << player;
    return out.str();
}

TEST(GamePlayer, DefaultRecord) {
    const GamePlayer player;
    EXPECT_EQ(player.get_player_id(), 0);
    EXPECT_EQ(player.get_username(), "");
    EXPECT_EQ(player.get_level(), 1);
    EXPECT_TRUE(player.is_lobby_owner());
    EXPECT_EQ(player.get_character_id(), 0);
    EXPECT_EQ(player.get_spawn_index(), 0);
    EXPECT_EQ(text_of(player), "GamePlayer{PlayerId=0 Username='' Level=1 IsLobbyOwner=1 CharacterId=0 SpawnIndex=0}");
}

TEST(GamePlayer, StreamOutputOfAFilledRecord) {
    const GamePlayer player(-9000000000LL, "caf\xC3\xA9", 3, false, 2, 1);
    EXPECT_EQ(text_of(player),
              "GamePlayer{PlayerId=-9000000000 Username='caf\xC3\xA9' Level=3 IsLobbyOwner=0 CharacterId=2 "
              "SpawnIndex=1}");
}

} // namespace
