#include "sync_message_test_util.hpp"

#include "sync/sync_events/sync_message_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace sync_test;

namespace {

constexpr uint8_t STRUCT_KINDS[] = {3, 11, 17, 18, 21, 22};

bool is_struct_kind(uint8_t kind) {
    return std::find(std::begin(STRUCT_KINDS), std::end(STRUCT_KINDS), kind) != std::end(STRUCT_KINDS);
}

size_t struct_size(uint8_t kind) {
    switch (kind) {
    case 3:
        return 8;
    case 11:
        return 24;
    default:
        return 4;
    }
}

// The smallest valid message of each kind: struct kinds carry their struct
// (zeroed), table kinds a table without fields.
Bytes minimal_message(uint8_t kind) {
    if (!is_struct_kind(kind)) {
        return root_with_empty_table(kind);
    }
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> member;
    switch (kind) {
    case 3:
        member = builder.CreateStruct(flatsync::AuthenticatePlayerResponse(0)).Union();
        break;
    case 11:
        member = builder.CreateStruct(flatsync::IceConnectionStatusRequest(0, false, 0)).Union();
        break;
    default:
        member = builder.CreateStruct(flatsync::GameOverResponse(0)).Union();
        break;
    }
    return finish_root(builder, kind, member);
}

// Finds `marker` in the buffer and returns its position.
size_t position_of(const Bytes& bytes, const std::string& marker) {
    const auto it = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    EXPECT_NE(it, bytes.end()) << marker;
    return static_cast<size_t>(it - bytes.begin());
}

// A hand-laid ICE stream creation (kind 8) with the player ids 2 and 3. Its
// member table's vector field points at the ids' length field, 4-aligned in
// both layouts; with `ids_off_by_4` four bytes pad it so that the 8-byte ids
// start 4 bytes off their alignment.
Bytes ice_streams_with_ids(bool ids_off_by_4) {
    Bytes bytes = {12,
                   0,
                   0,
                   0, // root table at 12
                   8,
                   0,
                   10,
                   0,
                   9,
                   0,
                   4,
                   0, // root vtable: type at 9, member at 4
                   8,
                   0,
                   0,
                   0, // root table: back to its vtable
                   12,
                   0,
                   0,
                   0, // member table at 28
                   0,
                   8, // the kind
                   6,
                   0,
                   8,
                   0,
                   4,
                   0, // member vtable: the ids at 4
                   6,
                   0,
                   0,
                   0, // member table: back to its vtable
                   static_cast<uint8_t>(ids_off_by_4 ? 8 : 4),
                   0,
                   0,
                   0}; // the ids' length at 36 or 40
    if (ids_off_by_4) {
        bytes.insert(bytes.end(), 4, 0);
    }
    const uint8_t ids[] = {2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(ids), std::end(ids));
    return bytes;
}

struct Case {
    std::string name;
    std::function<Bytes()> make;
    bool valid;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (int kind = 0; kind <= 24; ++kind) {
        const auto k = static_cast<uint8_t>(kind);
        all.push_back({"minimal kind " + std::to_string(kind), [k] { return minimal_message(k); }, true});
    }
    for (const uint8_t kind : STRUCT_KINDS) {
        all.push_back({"struct kind " + std::to_string(kind) + " without member",
                       [kind] {
                           flatbuffers::FlatBufferBuilder builder;
                           return finish_root(builder, kind, 0);
                       },
                       false});
        const size_t size = struct_size(kind);
        const size_t alignment = size == 4 ? 4 : 8;
        all.push_back({"struct kind " + std::to_string(kind) + " aligned",
                       [kind, size] { return root_with_struct_at(kind, size, 24); }, true});
        all.push_back({"struct kind " + std::to_string(kind) + " misaligned",
                       [kind, size, alignment] { return root_with_struct_at(kind, size, 24 + alignment / 2); }, false});
        all.push_back({"struct kind " + std::to_string(kind) + " cut short",
                       [kind, size] {
                           Bytes bytes = root_with_struct_at(kind, size, 24);
                           bytes.pop_back();
                           return bytes;
                       },
                       false});
    }
    all.push_back({"table kind without member",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       return finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT, 0);
                   },
                   true});
    // Kinds the schema does not know pass whatever their member holds: here
    // 24 zero bytes, which are no table.
    for (int kind = 25; kind <= 255; ++kind) {
        const auto k = static_cast<uint8_t>(kind);
        all.push_back({"unknown kind " + std::to_string(kind), [k] { return root_with_struct_at(k, 24, 28); }, true});
    }
    all.push_back({"kind 0 with a member that is no table", [] { return root_with_struct_at(0, 24, 28); }, true});
    for (size_t length = 0; length < 12; ++length) {
        all.push_back({"buffer of " + std::to_string(length) + " bytes",
                       [length] {
                           Bytes bytes = minimal_message(flatsync::SYNC_MESSAGE_TYPE_NONE);
                           bytes.resize(length);
                           return bytes;
                       },
                       false});
    }
    all.push_back({"root offset outside the buffer",
                   [] {
                       Bytes bytes = minimal_message(flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM);
                       bytes[0] = 0xF0;
                       return bytes;
                   },
                   false});
    all.push_back({"string without its terminating zero",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       const auto version = builder.CreateString("v1.2.3");
                       Bytes bytes = finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE,
                                                 flatsync::CreateWelcomeResponse(builder, version).Union());
                       bytes[position_of(bytes, "v1.2.3") + 6] = 'x';
                       return bytes;
                   },
                   false});
    all.push_back({"vector longer than the buffer",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       const auto ids = builder.CreateVector(std::vector<int64_t>{0x1122334455667788});
                       Bytes bytes = finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS,
                                                 flatsync::CreateCreateICEStreamsResponse(builder, ids, 7).Union());
                       const uint8_t first[] = {0x88, 0x77, 0x66, 0x55};
                       const auto it = std::search(bytes.begin(), bytes.end(), std::begin(first), std::end(first));
                       bytes[static_cast<size_t>(it - bytes.begin()) - 4] = 0x40; // the length in front of it
                       return bytes;
                   },
                   false});
    all.push_back({"player ids 8-aligned", [] { return ice_streams_with_ids(false); }, true});
    all.push_back({"player ids 4 bytes off their alignment", [] { return ice_streams_with_ids(true); }, false});
    all.push_back({"player name inside a snapshot cut off",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       const auto key = builder.CreateString("room");
                       const auto name = builder.CreateString("someone");
                       const auto player = flatsync::CreateLobbyPlayer(builder, 1, name);
                       const auto players = builder.CreateVector(std::vector{player});
                       Bytes bytes = finish_root(
                           builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                           flatsync::CreateGameRoomSnapshotResponse(builder, key, 0, false, 1, players).Union());
                       bytes[position_of(bytes, "someone") + 7] = 'x';
                       return bytes;
                   },
                   false});
    all.push_back({"enumeration bytes outside their values",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       const auto name = builder.CreateString("p");
                       const auto player = flatsync::CreateLobbyPlayer(builder, 1, name);
                       return finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED,
                                          flatsync::CreateGameRoomPlayerStateChangedResponse(
                                              builder, player, static_cast<flatsync::GameRoomPlayerState>(100))
                                              .Union());
                   },
                   true});
    all.push_back({"player count above the players' length",
                   [] {
                       flatbuffers::FlatBufferBuilder builder;
                       const auto key = builder.CreateString("room");
                       return finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                                          flatsync::CreateGameRoomSnapshotResponse(builder, key, 0, false, 5).Union());
                   },
                   true});
    return all;
}

} // namespace

TEST(SyncMessageVerification, AcceptsAndRefusesByTheWireRules) {
    for (const Case& c : cases()) {
        const Bytes bytes = c.make();
        EXPECT_EQ(verifies(bytes), c.valid) << c.name << " (" << bytes.size() << " bytes)";
    }
}

TEST(SyncMessageVerification, RefusesEveryPrefixOfAValidMessage) {
    // A message cut anywhere before its last byte of content (the room key,
    // written first and so lying last, with its terminating zero) loses a part
    // the verifier reaches; only trailing padding may go.
    flatbuffers::FlatBufferBuilder builder;
    const auto key = builder.CreateString("room-key");
    const auto name = builder.CreateString("player");
    const auto player = flatsync::CreateLobbyPlayer(builder, 42, name, 3, true, 2, true);
    const auto players = builder.CreateVector(std::vector{player});
    const Bytes bytes =
        finish_root(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                    flatsync::CreateGameRoomSnapshotResponse(builder, key, 2, true, 1, players, true).Union());
    ASSERT_TRUE(verifies(bytes));
    const size_t content_end = position_of(bytes, "room-key") + 9;
    for (size_t length = 0; length < content_end; ++length) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
        EXPECT_FALSE(verifies(prefix)) << length;
    }
}

TEST(SyncMessageVerification, NullAndEmptyInputGiveNothing) {
    EXPECT_EQ(sync_events::verify_sync_message(nullptr, 0), nullptr);
    EXPECT_EQ(sync_events::verify_sync_message(nullptr, 64), nullptr);
}
