#include "game_events/game_message_type_name.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "util/gd_error_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ErrorNameCase {
    int value;
    const char* name;
};

TEST(EnumNames, EngineErrorsByTheirEnumeratorNames) {
    const ErrorNameCase cases[] = {
        {0, "OK"}, {1, "FAILED"}, {31, "ERR_INVALID_PARAMETER"}, {43, "ERR_PARSE_ERROR"}, {48, "ERR_PRINTER_ON_FIRE"},
        {49, ""},  {-1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnumUtil::name(static_cast<godot::Error>(c.value)), c.name) << c.value;
    }
}

TEST(EnumNames, GeneratedEnumsKeepTheirPrefix) {
    EXPECT_EQ(EnumUtil::name(flatice::GAME_MESSAGE_TYPE_HEARTBEAT), "GAME_MESSAGE_TYPE_HEARTBEAT");
    EXPECT_EQ(EnumUtil::name(flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED),
              "GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED");
    EXPECT_EQ(EnumUtil::name(static_cast<flatice::GAME_MESSAGE_TYPE>(11)), "");
    EXPECT_EQ(EnumUtil::name(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR), "SYNC_MESSAGE_TYPE_RESPONSE_ERROR");
    EXPECT_EQ(EnumUtil::name(flatsync::Validator_GAME_ROOM_IS_NOT_FULL), "Validator_GAME_ROOM_IS_NOT_FULL");
}

TEST(EnumNames, WrittenOutTablesNameOnlyTheirValues) {
    const EnumNameTable table({{2, "FAILED"}, {0, "CONNECTING"}, {1, "CONNECTED"}, {-5, "NEGATIVE"}});
    EXPECT_EQ(table.get(0), "CONNECTING");
    EXPECT_EQ(table.get(2), "FAILED");
    EXPECT_EQ(table.get(-5), "NEGATIVE");
    EXPECT_EQ(table.get(3), "");
    EXPECT_EQ(table.get(-1), "");
}

} // namespace
