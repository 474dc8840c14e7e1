#include "sync_message_test_util.hpp"

#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace sync_test;
using namespace sync_events;

namespace {

struct RequestCase {
    std::string name;
    std::function<std::unique_ptr<SyncEvent>()> make;
    flatsync::SYNC_MESSAGE_TYPE kind;
    // Reads the fields back from the verified message.
    std::function<void(const flatsync::SyncMessage&)> check;
};

template <typename Member>
const Member& member(const flatsync::SyncMessage& message) {
    const Member* found = message_member<Member>(message);
    EXPECT_NE(found, nullptr);
    static const Member* none = nullptr;
    return found != nullptr ? *found : *none;
}

// Tables without fields: a 4-byte vtable (sizes 4 and 4) and a table that
// holds only its vtable offset.
void expect_empty_table(const flatsync::SyncMessage& message) {
    const auto* table = static_cast<const uint8_t*>(message.message());
    ASSERT_NE(table, nullptr);
    int32_t to_vtable = 0;
    std::memcpy(&to_vtable, table, 4);
    const uint8_t* vtable = table - to_vtable;
    uint16_t sizes[2];
    std::memcpy(sizes, vtable, 4);
    EXPECT_EQ(sizes[0], 4);
    EXPECT_EQ(sizes[1], 4);
}

const std::string ROOM_KEY = "ROOM-42";

std::vector<RequestCase> request_cases() {
    return {
        {"authentication, level 1", [] { return std::make_unique<AuthenticationRequest>("Ünïcode user", 1); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::AuthenticatePlayerRequest>(m);
             EXPECT_EQ(read_string(request.username()), "Ünïcode user");
             EXPECT_EQ(request.level(), 1);
         }},
        {"authentication, level 0", [] { return std::make_unique<AuthenticationRequest>("", 0); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::AuthenticatePlayerRequest>(m);
             EXPECT_EQ(read_string(request.username()), "");
             EXPECT_FALSE(has_field(&request, flatsync::AuthenticatePlayerRequest::VT_LEVEL));
         }},
        {"join a new room", [] { return std::make_unique<JoinGameRoomRequest>(true, ROOM_KEY); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::JoinRoomRequest>(m);
             EXPECT_TRUE(request.new_room());
             EXPECT_EQ(read_string(request.game_room_key()), "");
         }},
        {"join a room by key", [] { return std::make_unique<JoinGameRoomRequest>(false, ROOM_KEY); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::JoinRoomRequest>(m);
             EXPECT_FALSE(has_field(&request, flatsync::JoinRoomRequest::VT_NEW_ROOM));
             EXPECT_EQ(read_string(request.game_room_key()), ROOM_KEY);
         }},
        {"ICE description", [] { return std::make_unique<IceSDPRequest>(true, "a=ice-ufrag:x\r\n", -9, 1LL << 40); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::IceSdpStringRequest>(m);
             EXPECT_TRUE(request.success());
             EXPECT_EQ(request.ice_request_id(), 1LL << 40);
             ASSERT_NE(request.stream(), nullptr);
             EXPECT_EQ(request.stream()->player_id(), -9);
             EXPECT_EQ(read_string(request.stream()->sdp()), "a=ice-ufrag:x\r\n");
         }},
        {"ICE description failed, no description", [] { return std::make_unique<IceSDPRequest>(false, 12, 0); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::IceSdpStringRequest>(m);
             EXPECT_FALSE(has_field(&request, flatsync::IceSdpStringRequest::VT_SUCCESS));
             EXPECT_FALSE(has_field(&request, flatsync::IceSdpStringRequest::VT_ICE_REQUEST_ID));
             ASSERT_NE(request.stream(), nullptr);
             EXPECT_EQ(request.stream()->player_id(), 12);
             EXPECT_EQ(read_string(request.stream()->sdp()), "");
         }},
        {"ICE description for player 0", [] { return std::make_unique<IceSDPRequest>(false, 0, 3); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
         [](const flatsync::SyncMessage& m) {
             const auto& request = member<flatsync::IceSdpStringRequest>(m);
             ASSERT_NE(request.stream(), nullptr);
             EXPECT_FALSE(has_field(request.stream(), flatsync::IceStream::VT_PLAYER_ID));
             EXPECT_EQ(request.stream()->player_id(), 0);
             EXPECT_EQ(request.ice_request_id(), 3);
         }},
        {"ICE connection status, connected",
         [] { return std::make_unique<IceConnectionStatus>(0x0102030405060708, true, -2); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS,
         [](const flatsync::SyncMessage& m) {
             const auto& status = member<flatsync::IceConnectionStatusRequest>(m);
             EXPECT_EQ(status.player_id(), 0x0102030405060708);
             EXPECT_TRUE(status.connected());
             EXPECT_EQ(status.ice_request_id(), -2);
         }},
        {"leave the room", [] { return std::make_unique<LeaveGameRoomRequest>(); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM, expect_empty_table},
        {"chat line", [] { return std::make_unique<ChatMessageRequest>("hello there"); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE,
         [](const flatsync::SyncMessage& m) {
             EXPECT_EQ(read_string(member<flatsync::ChatMessageRequest>(m).message()), "hello there");
         }},
        {"empty chat line", [] { return std::make_unique<ChatMessageRequest>(""); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE,
         [](const flatsync::SyncMessage& m) {
             EXPECT_EQ(read_string(member<flatsync::ChatMessageRequest>(m).message()),
                       std::optional<std::string_view>(""));
         }},
        {"difficulty 2", [] { return std::make_unique<GameDifficultyChangedRequest>(2); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED,
         [](const flatsync::SyncMessage& m) {
             EXPECT_EQ(member<flatsync::DifficultyChangedRequest>(m).difficulty(), 2);
         }},
        {"difficulty 0 still carries its struct", [] { return std::make_unique<GameDifficultyChangedRequest>(0); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED,
         [](const flatsync::SyncMessage& m) {
             EXPECT_EQ(member<flatsync::DifficultyChangedRequest>(m).difficulty(), 0);
         }},
        {"start the game", [] { return std::make_unique<StartGameRequest>(); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME, expect_empty_table},
        {"game over", [] { return std::make_unique<GameOverRequest>(123456); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER,
         [](const flatsync::SyncMessage& m) { EXPECT_EQ(member<flatsync::GameOverRequest>(m).score(), 123456); }},
        {"game over with score 0", [] { return std::make_unique<GameOverRequest>(0); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER,
         [](const flatsync::SyncMessage& m) { EXPECT_EQ(member<flatsync::GameOverRequest>(m).score(), 0); }},
        {"play again", [] { return std::make_unique<PlayAgainRequest>(); },
         flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN, expect_empty_table},
    };
}

Bytes copy_of(std::string_view view) { return Bytes(view.begin(), view.end()); }

} // namespace

TEST(SyncRequests, RoundTripEveryRequest) {
    flatbuffers::FlatBufferBuilder shared_builder(10240);
    for (const RequestCase& c : request_cases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<SyncEvent> request = c.make();

        const Bytes first = copy_of(request->serialise(shared_builder));
        shared_builder.Clear();
        const Bytes second = copy_of(request->serialise(shared_builder));
        shared_builder.Clear();
        flatbuffers::FlatBufferBuilder fresh;
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, copy_of(request->serialise(fresh)));

        const flatsync::SyncMessage* message = verify_sync_message(first.data(), first.size());
        ASSERT_NE(message, nullptr);
        // The buffer starts with the root offset: no size prefix, no identifier.
        uint32_t root_offset = 0;
        std::memcpy(&root_offset, first.data(), 4);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(message), first.data() + root_offset);
        EXPECT_EQ(first.size() % 4, 0u);
        EXPECT_EQ(message->message_type(), c.kind);
        ASSERT_NE(message->message(), nullptr);
        c.check(*message);
    }
}

TEST(SyncRequests, ConnectionStatusIsTheExact24ByteStruct) {
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        flatbuffers::FlatBufferBuilder builder;
        const Bytes bytes = copy_of(IceConnectionStatus(0x1122334455667788, connected, -1).serialise(builder));
        const flatsync::SyncMessage* message = verify_sync_message(bytes.data(), bytes.size());
        ASSERT_NE(message, nullptr);
        const auto* at = static_cast<const uint8_t*>(message->message());
        const auto offset = static_cast<size_t>(at - bytes.data());
        EXPECT_EQ(offset % 8, 0u);
        ASSERT_LE(offset + 24, bytes.size());
        EXPECT_EQ(bytes.size() % 8, 0u);
        const Bytes expected = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, static_cast<uint8_t>(connected ? 1 : 0),
                                0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(at, at + 24), expected);
    }
}

TEST(SyncRequests, JoinByNewRoomNeverReadsTheKey) {
    // The key a new-room request refers to may be gone by the time it is written.
    auto key = std::make_unique<std::string>("dropped");
    const JoinGameRoomRequest request(true, *key);
    key.reset();
    flatbuffers::FlatBufferBuilder builder;
    const Bytes bytes = copy_of(request.serialise(builder));
    const auto* message = verify_sync_message(bytes.data(), bytes.size());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(read_string(message->message_as_REQUEST_JOIN_ROOM()->game_room_key()), "");
}
