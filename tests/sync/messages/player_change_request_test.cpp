#include "sync_message_test_util.hpp"

#include "screen_ui/lobby_screen/lobby_player_view.hpp"
#include "sync/sync_events/player_state_change_request.hpp"
#include "sync/sync_events/sync_message_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace sync_test;
using namespace sync_events;

namespace {

// A lobby row as the request sees it.
struct FakeRow : LobbyPlayerView {
    int64_t player_id = 0;
    std::string name; // UTF-8
    int32_t level = 0;
    bool owner = false;
    int32_t character_id = 0;
    bool ready = false;
    mutable int reads = 0;

    int64_t get_player_id() const override { return ++reads, player_id; }
    godot::String get_player_name() const override { return ++reads, godot::String::utf8(name.c_str()); }
    int32_t get_level() const override { return ++reads, level; }
    bool is_lobby_owner() const override { return ++reads, owner; }
    int32_t get_character_id() const override { return ++reads, character_id; }
    bool is_ready() const override { return ++reads, ready; }
};

struct ChangeCase {
    std::string name;
    FakeRow row;
    flatsync::GameRoomPlayerRequestChange change;
    // vtable entries of flatsync::LobbyPlayer expected present.
    std::vector<flatbuffers::voffset_t> present;
};

FakeRow row(int64_t id, std::string name, int32_t level, bool owner, int32_t character, bool ready) {
    FakeRow r;
    r.player_id = id;
    r.name = std::move(name);
    r.level = level;
    r.owner = owner;
    r.character_id = character;
    r.ready = ready;
    return r;
}

using LP = flatsync::LobbyPlayer;

std::vector<ChangeCase> change_cases() {
    const std::vector<flatbuffers::voffset_t> all = {LP::VT_PLAYER_ID,      LP::VT_USERNAME,     LP::VT_LEVEL,
                                                     LP::VT_IS_LOBBY_OWNER, LP::VT_CHARACTER_ID, LP::VT_IS_READY};
    return {
        {"kick a full row", row(77, "Marcus", 3, true, 2, true), flatsync::GameRoomPlayerRequestChange_Kick, all},
        {"ready",
         row(-5, "Livia", 1, false, 0, true),
         flatsync::GameRoomPlayerRequestChange_Ready,
         {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL, LP::VT_IS_READY}},
        {"owner",
         row(1LL << 40, "Quintus", 1, true, 5, false),
         flatsync::GameRoomPlayerRequestChange_Owner,
         {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL, LP::VT_IS_LOBBY_OWNER, LP::VT_CHARACTER_ID}},
        {"character",
         row(9, "Tiberius", 7, false, 4, false),
         flatsync::GameRoomPlayerRequestChange_Character,
         {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL, LP::VT_CHARACTER_ID}},
        {"all defaults: only the name",
         row(0, "x", 0, false, 0, false),
         flatsync::GameRoomPlayerRequestChange_Ready,
         {LP::VT_USERNAME}},
        {"empty name still written",
         row(3, "", 1, false, 0, false),
         flatsync::GameRoomPlayerRequestChange_Kick,
         {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL}},
        {"name outside ASCII",
         row(4, "Jūlia Ærø 北", 1, false, 0, false),
         flatsync::GameRoomPlayerRequestChange_Owner,
         {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL}},
    };
}

} // namespace

TEST(PlayerStateChangeRequest, EveryChangeReadsBackThroughTheReader) {
    for (const ChangeCase& c : change_cases()) {
        SCOPED_TRACE(c.name);
        flatbuffers::FlatBufferBuilder builder;
        const std::string_view view = PlayerStateChangeRequest(&c.row, c.change).serialise(builder);
        const Bytes bytes(view.begin(), view.end());

        const flatsync::SyncMessage* message = verify_sync_message(bytes.data(), bytes.size());
        ASSERT_NE(message, nullptr);
        uint32_t root_offset = 0;
        std::memcpy(&root_offset, bytes.data(), 4);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(message), bytes.data() + root_offset);
        EXPECT_EQ(static_cast<int>(message->message_type()), 13);

        const auto* request = message_member<flatsync::GameRoomPlayerChangeRequest>(*message);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->change(), c.change);
        // Kick is the default and is left out.
        EXPECT_EQ(has_field(request, flatsync::GameRoomPlayerChangeRequest::VT_CHANGE),
                  c.change != flatsync::GameRoomPlayerRequestChange_Kick);

        const flatsync::LobbyPlayer* player = request->player();
        ASSERT_NE(player, nullptr);
        for (const flatbuffers::voffset_t vt : {LP::VT_PLAYER_ID, LP::VT_USERNAME, LP::VT_LEVEL, LP::VT_IS_LOBBY_OWNER,
                                                LP::VT_CHARACTER_ID, LP::VT_IS_READY}) {
            const bool expected = std::find(c.present.begin(), c.present.end(), vt) != c.present.end();
            EXPECT_EQ(has_field(player, vt), expected) << "vtable entry " << vt;
        }
        EXPECT_EQ(read_player_id(player), c.row.player_id);
        EXPECT_EQ(read_player_name(player), std::optional<std::string_view>(c.row.name));
        EXPECT_EQ(player->level(), c.row.level);
        EXPECT_EQ(player->is_lobby_owner(), c.row.owner);
        EXPECT_EQ(player->character_id(), c.row.character_id);
        EXPECT_EQ(player->is_ready(), c.row.ready);
    }
}

TEST(PlayerStateChangeRequest, ReadsTheRowOnlyWhenWritten) {
    FakeRow r = row(8, "before", 2, false, 1, false);
    const PlayerStateChangeRequest request(&r, flatsync::GameRoomPlayerRequestChange_Ready);
    EXPECT_EQ(r.reads, 0);
    r.name = "after";
    r.ready = true;
    flatbuffers::FlatBufferBuilder builder;
    const std::string_view view = request.serialise(builder);
    EXPECT_EQ(r.reads, 6);
    const Bytes bytes(view.begin(), view.end());
    const flatsync::SyncMessage* message = verify_sync_message(bytes.data(), bytes.size());
    ASSERT_NE(message, nullptr);
    const auto* change = message_member<flatsync::GameRoomPlayerChangeRequest>(*message);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(read_player_name(change->player()), std::optional<std::string_view>("after"));
    EXPECT_TRUE(change->player()->is_ready());
}
