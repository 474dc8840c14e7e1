#include "screens/game_player.hpp"

#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>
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

// A player table written as the server writes it, with only the fields given.
const flatsync::GamePlayer* written(flatbuffers::FlatBufferBuilder& builder, bool with_name, bool all_fields) {
    const auto name = with_name ? builder.CreateString("Zo\xC3\xAB") : flatbuffers::Offset<flatbuffers::String>();
    flatsync::GamePlayerBuilder table(builder);
    table.add_player_id(77);
    if (with_name) {
        table.add_username(name);
    }
    if (all_fields) {
        table.add_level(4);
        table.add_is_lobby_owner(true);
        table.add_character_id(3);
        table.add_spawn_index(2);
    }
    builder.Finish(table.Finish());
    return flatbuffers::GetRoot<flatsync::GamePlayer>(builder.GetBufferPointer());
}

TEST(GamePlayer, FromAFullPlayerTable) {
    flatbuffers::FlatBufferBuilder builder;
    EXPECT_EQ(text_of(GamePlayer::from(*written(builder, true, true))),
              "GamePlayer{PlayerId=77 Username='Zo\xC3\xAB' Level=4 IsLobbyOwner=1 CharacterId=3 SpawnIndex=2}");
}

TEST(GamePlayer, AbsentTableFieldsReadAsTheTablesDefaults) {
    flatbuffers::FlatBufferBuilder builder;
    EXPECT_EQ(text_of(GamePlayer::from(*written(builder, true, false))),
              "GamePlayer{PlayerId=77 Username='Zo\xC3\xAB' Level=0 IsLobbyOwner=0 CharacterId=0 SpawnIndex=0}");
}

TEST(GamePlayer, ATableWithoutANameGivesTheEmptyName) {
    flatbuffers::FlatBufferBuilder builder;
    const GamePlayer player = GamePlayer::from(*written(builder, false, true));
    EXPECT_EQ(player.get_player_id(), 77);
    EXPECT_EQ(player.get_username(), "");
    EXPECT_EQ(player.get_level(), 4);
}

} // namespace
