#include "sync_message_test_util.hpp"

#include "sync/sync_events/sync_message_reader.hpp"

#include <gtest/gtest.h>

using namespace sync_test;
using sync_events::enum_name;

namespace {

// A verified copy of a message: keeps the bytes alive with the root.
class Received {
public:
    explicit Received(Bytes message_bytes) : bytes(std::move(message_bytes)) {
        root = sync_events::verify_sync_message(bytes.data(), bytes.size());
    }
    const flatsync::SyncMessage& operator*() const { return *root; }
    const flatsync::SyncMessage* get() const { return root; }

private:
    Bytes bytes;
    const flatsync::SyncMessage* root = nullptr;
};

template <typename Build>
Received receive(uint8_t kind, Build build) {
    flatbuffers::FlatBufferBuilder builder;
    const flatbuffers::Offset<void> member = build(builder);
    Received received(finish_root(builder, kind, member));
    EXPECT_NE(received.get(), nullptr);
    return received;
}

} // namespace

TEST(SyncMessageReader, MemberOfAnotherKindOrAbsentIsNull) {
    const Received snapshot_without_member = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                                                     [](auto&) { return flatbuffers::Offset<void>(); });
    EXPECT_EQ(sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*snapshot_without_member), nullptr);

    const Received chat = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE, [](auto& builder) {
        return flatsync::CreateChatMessageResponse(builder, 5, builder.CreateString("hi")).Union();
    });
    EXPECT_EQ(sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*chat), nullptr);
    const auto* response = sync_events::message_member<flatsync::ChatMessageResponse>(*chat);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->player_id(), 5);
    EXPECT_EQ(sync_events::read_string(response->message()), "hi");

    const Received authenticated = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER, [](auto& builder) {
        return builder.CreateStruct(flatsync::AuthenticatePlayerResponse(-77)).Union();
    });
    const auto* id = sync_events::message_member<flatsync::AuthenticatePlayerResponse>(*authenticated);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->player_id(), -77);
}

TEST(SyncMessageReader, AbsentStringsVectorsAndTablesReadAsEmpty) {
    const Received bare = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM, [](auto& builder) {
        return flatsync::CreateIcePlayerFailedToJoinGameRoomResponse(builder).Union();
    });
    const auto* failed = sync_events::message_member<flatsync::IcePlayerFailedToJoinGameRoomResponse>(*bare);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(sync_events::read_player_id(failed->player()), 0);
    EXPECT_EQ(sync_events::read_player_name(failed->player()), std::nullopt);
    EXPECT_EQ(sync_events::read_string(failed->game_room_key()), std::nullopt);
    EXPECT_EQ(sync_events::read_string_or_empty(failed->game_room_key()), "");

    const Received streams = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS, [](auto& builder) {
        return flatsync::CreateCreateICEStreamsResponse(builder).Union();
    });
    const auto* create = sync_events::message_member<flatsync::CreateICEStreamsResponse>(*streams);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(sync_events::read_length(create->player_ids()), 0u);
}

TEST(SyncMessageReader, PresentEmptyStringDiffersFromAbsent) {
    const Received welcome = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE, [](auto& builder) {
        return flatsync::CreateWelcomeResponse(builder, builder.CreateString("")).Union();
    });
    const auto* response = sync_events::message_member<flatsync::WelcomeResponse>(*welcome);
    ASSERT_NE(response, nullptr);
    const auto version = sync_events::read_string(response->version());
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->empty());
}

TEST(SyncMessageReader, LobbyPlayerWithOnlyItsNameReadsDefaults) {
    const Received joined =
        receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED, [](auto& builder) {
            const auto name = builder.CreateString("solo");
            return flatsync::CreateGameRoomPlayerStateChangedResponse(builder,
                                                                      flatsync::CreateLobbyPlayer(builder, 0, name))
                .Union();
        });
    const auto* changed = sync_events::message_member<flatsync::GameRoomPlayerStateChangedResponse>(*joined);
    ASSERT_NE(changed, nullptr);
    const auto* player = changed->player();
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(has_field(player, flatsync::LobbyPlayer::VT_PLAYER_ID));
    EXPECT_EQ(sync_events::read_player_name(player), "solo");
    EXPECT_EQ(sync_events::read_player_id(player), 0);
    EXPECT_EQ(player->level(), 0);
    EXPECT_EQ(player->character_id(), 0);
    EXPECT_FALSE(player->is_ready());
    EXPECT_FALSE(player->is_lobby_owner());
    EXPECT_EQ(changed->state(), flatsync::GameRoomPlayerState_PlayerJoined);
}

TEST(SyncMessageReader, CountIsUsableOnlyWhenTheVectorHoldsThatMany) {
    const Received snapshot = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT, [](auto& builder) {
        const auto key = builder.CreateString("room");
        const auto one = flatsync::CreateLobbyPlayer(builder, 1, builder.CreateString("a"));
        const auto two = flatsync::CreateLobbyPlayer(builder, 2, builder.CreateString("b"));
        const auto players = builder.CreateVector(std::vector{one, two});
        return flatsync::CreateGameRoomSnapshotResponse(builder, key, 1, false, 3, players).Union();
    });
    const auto* response = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*snapshot);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(sync_events::read_count(response->players(), response->player_count()), std::nullopt);
    EXPECT_EQ(sync_events::read_count(response->players(), 2), 2u);
    EXPECT_EQ(sync_events::read_count(response->players(), 0), 0u);

    const Received empty = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT, [](auto& builder) {
        return flatsync::CreateGameRoomSnapshotResponse(builder, builder.CreateString("room"), 0, false, 1).Union();
    });
    const auto* without_players = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*empty);
    ASSERT_NE(without_players, nullptr);
    EXPECT_EQ(sync_events::read_count(without_players->players(), 1), std::nullopt);
    EXPECT_EQ(sync_events::read_count(without_players->players(), 0), 0u);
}

TEST(SyncMessageReader, ErrorNamesTheLowByteOfItsRequestType) {
    const Received above = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR, [](auto& builder) {
        return flatsync::CreateResponseError(builder, 256 + flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM,
                                             flatsync::Validator_GAME_ROOM_IS_NOT_FULL)
            .Union();
    });
    const auto* error = sync_events::message_member<flatsync::ResponseError>(*above);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(sync_events::read_request_type(*error), flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM);
    EXPECT_EQ(error->validator(), flatsync::Validator_GAME_ROOM_IS_NOT_FULL);

    const Received bare = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR,
                                  [](auto& builder) { return flatsync::CreateResponseError(builder).Union(); });
    const auto* empty = sync_events::message_member<flatsync::ResponseError>(*bare);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(sync_events::read_request_type(*empty), flatsync::SYNC_MESSAGE_TYPE_NONE);
    EXPECT_EQ(empty->validator(), flatsync::Validator_UNKNOWN);

    const Received negative = receive(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR,
                                      [](auto& builder) { return flatsync::CreateResponseError(builder, -1).Union(); });
    EXPECT_EQ(sync_events::read_request_type(*sync_events::message_member<flatsync::ResponseError>(*negative)),
              static_cast<flatsync::SYNC_MESSAGE_TYPE>(255));
}

TEST(SyncMessageNames, PrefixAndMemberOrEmptyOutsideTheListedValues) {
    EXPECT_EQ(enum_name(flatsync::SYNC_MESSAGE_TYPE_NONE), "SYNC_MESSAGE_TYPE_NONE");
    EXPECT_EQ(enum_name(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR), "SYNC_MESSAGE_TYPE_RESPONSE_ERROR");
    EXPECT_EQ(enum_name(flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING),
              "SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING");
    EXPECT_EQ(enum_name(static_cast<flatsync::SYNC_MESSAGE_TYPE>(25)), "");
    EXPECT_EQ(enum_name(static_cast<flatsync::SYNC_MESSAGE_TYPE>(255)), "");

    EXPECT_EQ(enum_name(flatsync::Validator_UNKNOWN), "Validator_UNKNOWN");
    EXPECT_EQ(enum_name(flatsync::Validator_GAME_ROOM_IS_NOT_FULL), "Validator_GAME_ROOM_IS_NOT_FULL");
    EXPECT_EQ(enum_name(flatsync::Validator_VALID_CHAT_MESSAGE), "Validator_VALID_CHAT_MESSAGE");
    EXPECT_EQ(enum_name(static_cast<flatsync::Validator>(17)), "");
    EXPECT_EQ(enum_name(static_cast<flatsync::Validator>(-1)), "");

    EXPECT_EQ(enum_name(flatsync::GameRoomPlayerState_PlayerJoined), "GameRoomPlayerState_PlayerJoined");
    EXPECT_EQ(enum_name(flatsync::GameRoomPlayerState_KickFailed), "GameRoomPlayerState_KickFailed");
    EXPECT_EQ(enum_name(static_cast<flatsync::GameRoomPlayerState>(10)), "");

    EXPECT_EQ(enum_name(flatsync::GameRoomPlayerRequestChange_Kick), "GameRoomPlayerRequestChange_Kick");
    EXPECT_EQ(enum_name(flatsync::GameRoomPlayerRequestChange_Character), "GameRoomPlayerRequestChange_Character");
    EXPECT_EQ(enum_name(static_cast<flatsync::GameRoomPlayerRequestChange>(-128)), "");
}
