// Verifies arbitrary bytes as a sync message and, when they pass, reads every
// field of every kind through the accessors the message handlers use. Besides
// the raw input, each run also takes one well-formed message of every kind
// (built once) and applies the input to it as byte patches and a cut, so
// that near-valid buffers are reached without a seed corpus.

#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <cstddef>
#include <cstdint>

namespace {

volatile size_t sink;

// Integer fields are folded in one at a time as unsigned values: a signed sum
// of arbitrary fields could overflow, and the harness must have no undefined
// behaviour of its own.
void mix(int64_t value) { sink = sink + static_cast<size_t>(value); }

void touch(std::string_view text) {
    sink = sink + text.size() + (text.empty() ? 0 : static_cast<unsigned char>(text.back()));
}

void touch(const std::optional<std::string_view>& text) {
    if (text) {
        touch(*text);
    }
}

template <typename Player>
void read_player(const Player* player) {
    mix(sync_events::read_player_id(player));
    touch(sync_events::read_player_name(player));
    if (player != nullptr) {
        mix(player->level());
        mix(player->character_id());
        mix(player->is_lobby_owner());
    }
}

void read_lobby_player(const flatsync::LobbyPlayer* player) {
    read_player(player);
    if (player != nullptr) {
        sink = sink + player->is_ready();
    }
}

template <typename Table>
void read_players(const flatbuffers::Vector<flatbuffers::Offset<Table>>* players, uint32_t count) {
    const auto usable = sync_events::read_count(players, count);
    if (!usable) {
        return;
    }
    for (flatbuffers::uoffset_t i = 0; i < *usable; ++i) {
        read_player(players->Get(i));
    }
}

void read_message(const flatsync::SyncMessage& message) {
    using namespace sync_events;
    touch(enum_name(message.message_type()));
    if (const auto* m = message_member<flatsync::WelcomeResponse>(message)) {
        touch(read_string(m->version()));
    }
    if (const auto* m = message_member<flatsync::AuthenticatePlayerRequest>(message)) {
        touch(read_string_or_empty(m->username()));
        mix(m->level());
    }
    if (const auto* m = message_member<flatsync::AuthenticatePlayerResponse>(message)) {
        mix(m->player_id());
    }
    if (const auto* m = message_member<flatsync::JoinRoomRequest>(message)) {
        touch(read_string(m->game_room_key()));
        sink = sink + m->new_room();
    }
    if (const auto* m = message_member<flatsync::PlayerIsAboutToJoinResponse>(message)) {
        read_lobby_player(m->player());
        mix(m->ice_request_id());
    }
    if (const auto* m = message_member<flatsync::IcePlayerFailedToJoinGameRoomResponse>(message)) {
        read_lobby_player(m->player());
        read_lobby_player(m->caused_by());
        touch(read_string(m->game_room_key()));
    }
    if (const auto* m = message_member<flatsync::GameRoomSnapshotResponse>(message)) {
        touch(read_string(m->game_room_key()));
        mix(m->difficulty());
        mix(m->is_lobby_owner());
        mix(m->joined());
        read_players(m->players(), m->player_count());
        read_players(m->players(), read_length(m->players()));
    }
    if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(message)) {
        for (flatbuffers::uoffset_t i = 0; i < read_length(m->player_ids()); ++i) {
            mix(m->player_ids()->Get(i));
        }
    }
    if (const auto* m = message_member<flatsync::IceSdpStringRequest>(message)) {
        sink = sink + m->success();
        if (m->stream() != nullptr) {
            touch(read_string(m->stream()->sdp()));
        }
    }
    if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(message)) {
        for (flatbuffers::uoffset_t i = 0; i < read_length(m->streams()); ++i) {
            const flatsync::IceStream* stream = m->streams()->Get(i);
            mix(read_player_id(stream));
            touch(read_string(stream->sdp()));
        }
    }
    if (const auto* m = message_member<flatsync::IceConnectionStatusRequest>(message)) {
        mix(m->player_id());
        mix(m->connected());
        mix(m->ice_request_id());
    }
    if (const auto* m = message_member<flatsync::GameRoomPlayerChangeRequest>(message)) {
        read_lobby_player(m->player());
        touch(enum_name(m->change()));
    }
    if (const auto* m = message_member<flatsync::GameRoomPlayerStateChangedResponse>(message)) {
        read_lobby_player(m->player());
        touch(enum_name(m->state()));
    }
    if (const auto* m = message_member<flatsync::ChatMessageRequest>(message)) {
        touch(read_string(m->message()));
    }
    if (const auto* m = message_member<flatsync::ChatMessageResponse>(message)) {
        mix(m->player_id());
        touch(read_string(m->message()));
    }
    if (const auto* m = message_member<flatsync::DifficultyChangedResponse>(message)) {
        mix(m->difficulty());
    }
    if (const auto* m = message_member<flatsync::MoveToGameScreenResponse>(message)) {
        read_players(m->players(), read_length(m->players()));
        const auto* players = m->players();
        for (flatbuffers::uoffset_t i = 0; i < read_length(players); ++i) {
            mix(players->Get(i)->spawn_index());
        }
    }
    if (const auto* m = message_member<flatsync::GameOverResponse>(message)) {
        mix(m->score());
    }
    if (const auto* m = message_member<flatsync::ResponseError>(message)) {
        touch(enum_name(read_request_type(*m)));
        touch(enum_name(m->validator()));
    }
}

using Bytes = std::vector<uint8_t>;

Bytes finish(flatbuffers::FlatBufferBuilder& builder, flatsync::SYNC_MESSAGE_TYPE kind,
             flatbuffers::Offset<void> member) {
    builder.Finish(flatsync::CreateSyncMessage(builder, kind, member));
    Bytes bytes(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    builder.Clear();
    return bytes;
}

flatbuffers::Offset<flatsync::LobbyPlayer> lobby_player(flatbuffers::FlatBufferBuilder& b, int64_t id) {
    return flatsync::CreateLobbyPlayer(b, id, b.CreateString("player"), 3, true, 2, true);
}

std::vector<Bytes> make_seeds() {
    using namespace sync_events;
    std::vector<Bytes> seeds;
    flatbuffers::FlatBufferBuilder b;
    const std::string key = "ROOM";
    const auto add = [&](const SyncEvent& request) {
        const std::string_view view = request.serialise(b);
        seeds.emplace_back(view.begin(), view.end());
        b.Clear();
    };
    add(AuthenticationRequest("user", 1));
    add(JoinGameRoomRequest(false, key));
    add(IceSDPRequest(true, "a=ice-ufrag:u", 7, 9));
    add(IceConnectionStatus(7, true, 9));
    add(LeaveGameRoomRequest());
    add(ChatMessageRequest("hello"));
    add(GameDifficultyChangedRequest(2));
    add(StartGameRequest());
    add(GameOverRequest(100));
    add(PlayAgainRequest());

    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE,
                           flatsync::CreateWelcomeResponse(b, b.CreateString("1.0")).Union()));
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER,
                           b.CreateStruct(flatsync::AuthenticatePlayerResponse(5)).Union()));
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN,
                           flatsync::CreatePlayerIsAboutToJoinResponse(b, lobby_player(b, 1), 9).Union()));
    {
        const auto player = lobby_player(b, 1);
        const auto cause = lobby_player(b, 2);
        seeds.push_back(
            finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM,
                   flatsync::CreateIcePlayerFailedToJoinGameRoomResponse(b, player, cause, b.CreateString("ROOM"), true)
                       .Union()));
    }
    {
        const auto room = b.CreateString("ROOM");
        const auto players = b.CreateVector(std::vector{lobby_player(b, 1), lobby_player(b, 2)});
        seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                               flatsync::CreateGameRoomSnapshotResponse(b, room, 1, true, 2, players, true).Union()));
    }
    {
        const auto ids = b.CreateVector(std::vector<int64_t>{1, 2, 3});
        seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS,
                               flatsync::CreateCreateICEStreamsResponse(b, ids, 9).Union()));
    }
    {
        const auto one = flatsync::CreateIceStream(b, 1, b.CreateString("a=candidate:1"));
        const auto two = flatsync::CreateIceStream(b, 2, b.CreateString("a=candidate:2"));
        const auto streams = b.CreateVector(std::vector{one, two});
        seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CONNECT_ICE_PLAYERS,
                               flatsync::CreateIceConnectPlayersResponse(b, streams, 9).Union()));
    }
    seeds.push_back(finish(
        b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE,
        flatsync::CreateGameRoomPlayerChangeRequest(b, lobby_player(b, 1), flatsync::GameRoomPlayerRequestChange_Ready)
            .Union()));
    seeds.push_back(finish(
        b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED,
        flatsync::CreateGameRoomPlayerStateChangedResponse(b, lobby_player(b, 1), flatsync::GameRoomPlayerState_Ready)
            .Union()));
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE,
                           flatsync::CreateChatMessageResponse(b, 1, b.CreateString("hi")).Union()));
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED,
                           b.CreateStruct(flatsync::DifficultyChangedResponse(1)).Union()));
    {
        const auto one = flatsync::CreateGamePlayer(b, 1, b.CreateString("a"), 1, true, 0, 0);
        const auto two = flatsync::CreateGamePlayer(b, 2, b.CreateString("b"), 1, false, 1, 1);
        const auto players = b.CreateVector(std::vector{one, two});
        seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN,
                               flatsync::CreateMoveToGameScreenResponse(b, players, 2).Union()));
    }
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER,
                           b.CreateStruct(flatsync::GameOverResponse(10)).Union()));
    seeds.push_back(finish(b, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR,
                           flatsync::CreateResponseError(b, 4, flatsync::Validator_GAME_ROOM_EXISTS).Union()));
    return seeds;
}

void verify_and_read(const uint8_t* data, size_t size) {
    if (const flatsync::SyncMessage* message = sync_events::verify_sync_message(data, size)) {
        read_message(*message);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    verify_and_read(data, size);

    // Input as patches to a well-formed message: [seed, cut, (position, xor)...].
    static const std::vector<Bytes> seeds = make_seeds();
    if (size < 2) {
        return 0;
    }
    Bytes patched = seeds[data[0] % seeds.size()];
    for (size_t i = 2; i + 1 < size; i += 2) {
        patched[data[i] % patched.size()] ^= data[i + 1];
    }
    // Copied into a buffer of exactly the kept size, so that reads past it are caught.
    const size_t kept = patched.size() - std::min<size_t>(data[1] % 16, patched.size());
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[kept == 0 ? 1 : kept]);
    std::copy(patched.begin(), patched.begin() + static_cast<long>(kept), exact.get());
    verify_and_read(exact.get(), kept);
    return 0;
}
