#include "screens/game_player.hpp"

#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A flatsync::GamePlayer table holding only the fields that are set.
struct TableFields {
    std::optional<int64_t> player_id;
    std::optional<std::string_view> username;
    std::optional<int32_t> level;
    std::optional<bool> owner;
    std::optional<int32_t> character_id;
    std::optional<int32_t> spawn_index;
};

struct ConversionCase {
    std::string name;
    TableFields fields;
    GamePlayer expected;
};

// Builds the table with defaults forced, so that a set field is present even at
// its default value, and reads the record back from the finished buffer.
GamePlayer convert(const TableFields& f, std::vector<uint8_t>& storage) {
    flatbuffers::FlatBufferBuilder builder;
    builder.ForceDefaults(true);
    flatbuffers::Offset<flatbuffers::String> name;
    if (f.username) {
        name = builder.CreateString(*f.username);
    }
    flatsync::GamePlayerBuilder table(builder);
    if (f.player_id) {
        table.add_player_id(*f.player_id);
    }
    if (f.username) {
        table.add_username(name);
    }
    if (f.level) {
        table.add_level(*f.level);
    }
    if (f.owner) {
        table.add_is_lobby_owner(*f.owner);
    }
    if (f.character_id) {
        table.add_character_id(*f.character_id);
    }
    if (f.spawn_index) {
        table.add_spawn_index(*f.spawn_index);
    }
    builder.Finish(table.Finish());
    storage.assign(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    flatbuffers::Verifier verifier(storage.data(), storage.size());
    EXPECT_TRUE(verifier.VerifyBuffer<flatsync::GamePlayer>(nullptr));
    return GamePlayer::from(*flatbuffers::GetRoot<flatsync::GamePlayer>(storage.data()));
}

std::vector<ConversionCase> conversion_cases() {
    return {
        {"every field", {42, "Aurelia", 5, true, 3, 2}, GamePlayer(42, "Aurelia", 5, true, 3, 2)},
        {"id and name only: table defaults, not the record's",
         {7, "Gaius", {}, {}, {}, {}},
         GamePlayer(7, "Gaius", 0, false, 0, 0)},
        {"no name gives the empty name", {9, {}, 2, false, 1, 3}, GamePlayer(9, "", 2, false, 1, 3)},
        {"empty table", {}, GamePlayer(0, "", 0, false, 0, 0)},
        {"name outside ASCII copied byte for byte",
         {-3, "Cl\xC3\xA6lia \xE5\x8C\x97", 1, false, 0, 1},
         GamePlayer(-3, "Cl\xC3\xA6lia \xE5\x8C\x97", 1, false, 0, 1)},
        {"name with an inner zero byte keeps its length",
         {1, std::string_view("a\0b", 3), 1, true, 0, 0},
         GamePlayer(1, std::string("a\0b", 3), 1, true, 0, 0)},
        {"extreme values",
         {INT64_MIN, "x", INT32_MIN, true, INT32_MAX, -1},
         GamePlayer(INT64_MIN, "x", INT32_MIN, true, INT32_MAX, -1)},
    };
}

} // namespace

TEST(GamePlayerConversion, FromSyncMessagePlayerTable) {
    for (const ConversionCase& c : conversion_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> storage;
        const GamePlayer player = convert(c.fields, storage);
        EXPECT_EQ(player.get_player_id(), c.expected.get_player_id());
        EXPECT_EQ(player.get_username(), c.expected.get_username());
        EXPECT_EQ(player.get_level(), c.expected.get_level());
        EXPECT_EQ(player.is_lobby_owner(), c.expected.is_lobby_owner());
        EXPECT_EQ(player.get_character_id(), c.expected.get_character_id());
        EXPECT_EQ(player.get_spawn_index(), c.expected.get_spawn_index());
    }
}

TEST(GamePlayerConversion, RecordOutlivesTheMessage) {
    GamePlayer player;
    {
        std::vector<uint8_t> storage;
        player = convert({5, "Decimus", 1, false, 2, 1}, storage);
        std::fill(storage.begin(), storage.end(), 0);
    }
    EXPECT_EQ(player.get_username(), "Decimus");
}
