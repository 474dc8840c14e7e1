// Runs a script of the room_service fuzz target (see room_script.hpp) against
// the sync server's room logic: connections opening and ending, clock ticks,
// arbitrary frames, and well-formed requests whose fields (players, ICE ids,
// room keys the server handed out, flags) come from the script, so that joins,
// ICE set-ups, lobby changes, matches and play-again are reached. Every
// message the server sends must verify as a sync message.

#include "room_script.hpp"

#include "sync_server/room_service.hpp"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace room_script {

namespace {

class CheckingOutbox : public sync_server::Outbox {
public:
    void send(sync_server::ClientId client, std::string message) override {
        std::vector<uint64_t> aligned((message.size() + 7) / 8);
        std::memcpy(aligned.data(), message.data(), message.size());
        const auto* data = reinterpret_cast<const uint8_t*>(aligned.data());
        flatbuffers::Verifier verifier(data, message.size());
        if (!verifier.VerifyBuffer<flatsync::SyncMessage>(nullptr)) {
            std::abort();
        }
        const flatsync::SyncMessage* root = flatsync::GetSyncMessage(data);
        // Room keys the server hands out, for later joins.
        if (const auto* snapshot = root->message_as_RESPONSE_GAME_ROOM_SNAPSHOT()) {
            if (snapshot->game_room_key() != nullptr && keys.size() < 64) {
                keys.push_back(snapshot->game_room_key()->str());
            }
        }
        // The players and id of the latest ICE set-up, for descriptions and statuses that fit it.
        if (const auto* streams = root->message_as_RESPONSE_CREATE_ICE_STREAMS()) {
            ice_request_id = streams->ice_request_id();
            ice_players.clear();
            for (flatbuffers::uoffset_t i = 0; streams->player_ids() != nullptr && i < streams->player_ids()->size();
                 ++i) {
                ice_players.push_back(streams->player_ids()->Get(i));
            }
        }
        if (const auto* joining = root->message_as_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN()) {
            if (joining->player() != nullptr) {
                ice_players.push_back(joining->player()->player_id());
            }
        }
        record_replies(client, *root);
        sent.push_back({static_cast<uint8_t>(client), root->message_type()});
    }

    // What the game's client would answer to the ICE messages it got so far, taken once.
    std::vector<std::string> take_replies(sync_server::ClientId client) {
        return std::exchange(replies[client % (CLIENTS + 1)], {});
    }
    void close(sync_server::ClientId) override {}

    std::vector<std::string> keys;
    std::vector<int64_t> ice_players;
    int64_t ice_request_id = 0;
    std::vector<Sent> sent;

private:
    void record_replies(sync_server::ClientId client, const flatsync::SyncMessage& message);

    std::vector<std::string> replies[CLIENTS + 1];
};

std::string description(int64_t peer, int64_t ice_request_id) {
    flatbuffers::FlatBufferBuilder b;
    const auto stream = flatsync::CreateIceStream(b, peer, b.CreateString("a=x"));
    b.Finish(flatsync::CreateSyncMessage(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
                                         flatsync::CreateIceSdpStringRequest(b, true, stream, ice_request_id).Union()));
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

std::string status(int64_t peer, int64_t ice_request_id) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(flatsync::CreateSyncMessage(
        b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS,
        b.CreateStruct(flatsync::IceConnectionStatusRequest(peer, true, ice_request_id)).Union()));
    return std::string(reinterpret_cast<const char*>(b.GetBufferPointer()), b.GetSize());
}

void CheckingOutbox::record_replies(sync_server::ClientId client, const flatsync::SyncMessage& message) {
    std::vector<std::string>& out = replies[client % (CLIENTS + 1)];
    if (const auto* m = message.message_as_RESPONSE_CREATE_ICE_STREAMS()) {
        for (flatbuffers::uoffset_t i = 0; m->player_ids() != nullptr && i < m->player_ids()->size(); ++i) {
            out.push_back(description(m->player_ids()->Get(i), m->ice_request_id()));
        }
    } else if (const auto* m = message.message_as_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN()) {
        out.push_back(description(m->player() != nullptr ? m->player()->player_id() : 0, m->ice_request_id()));
    } else if (const auto* m = message.message_as_RESPONSE_CONNECT_ICE_PLAYERS()) {
        for (flatbuffers::uoffset_t i = 0; m->streams() != nullptr && i < m->streams()->size(); ++i) {
            out.push_back(status(m->streams()->Get(i)->player_id(), m->ice_request_id()));
        }
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool empty() const { return position >= size; }
    uint8_t byte() { return position < size ? data[position++] : 0; }
    std::string text(size_t length) {
        const size_t take = std::min(length, size - std::min(position, size));
        std::string out(reinterpret_cast<const char*>(data + position), take);
        position += take;
        return out;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

std::string finish(flatbuffers::FlatBufferBuilder& builder, flatsync::SYNC_MESSAGE_TYPE kind,
                   flatbuffers::Offset<void> member) {
    builder.Finish(flatsync::CreateSyncMessage(builder, kind, member));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

std::string request(Input& in, const CheckingOutbox& seen) {
    const std::vector<std::string>& keys = seen.keys;
    flatbuffers::FlatBufferBuilder b;
    const uint8_t kind = in.byte() % 12;
    const uint8_t choice = in.byte();
    // Mostly a player and ICE id of the latest set-up, sometimes any.
    const int64_t player = choice < 192 && !seen.ice_players.empty()
                               ? seen.ice_players[choice % seen.ice_players.size()]
                               : choice % (CLIENTS + 2);
    const int64_t ice = choice < 224 ? seen.ice_request_id : choice % 6;
    const bool flag = (in.byte() & 1) != 0;
    switch (kind) {
    case AUTHENTICATE:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER,
                      flatsync::CreateAuthenticatePlayerRequest(b, b.CreateString(in.text(in.byte() % 8)), 1).Union());
    case JOIN: {
        const std::string key = !keys.empty() && !flag ? keys[in.byte() % keys.size()] : in.text(in.byte() % 8);
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM,
                      flatsync::CreateJoinRoomRequest(b, flag && (choice & 1) != 0, b.CreateString(key)).Union());
    }
    case ICE_DESCRIPTION: {
        const auto stream = flatsync::CreateIceStream(b, player, b.CreateString(in.text(in.byte() % 10)));
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
                      flatsync::CreateIceSdpStringRequest(b, flag || (choice & 1) != 0, stream, ice).Union());
    }
    case ICE_STATUS:
        return finish(
            b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS,
            b.CreateStruct(flatsync::IceConnectionStatusRequest(player, flag || (ice & 1) != 0, ice)).Union());
    case LEAVE:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM, flatsync::CreateLeaveRoomRequest(b).Union());
    case PLAYER_CHANGE: {
        const auto target = flatsync::CreateLobbyPlayer(b, player, b.CreateString("p"), 1, false, in.byte() % 4, flag);
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE,
                      flatsync::CreateGameRoomPlayerChangeRequest(
                          b, target, static_cast<flatsync::GameRoomPlayerRequestChange>(in.byte() % 5))
                          .Union());
    }
    case CHAT:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE,
                      flatsync::CreateChatMessageRequest(b, b.CreateString(in.text(in.byte() % 16))).Union());
    case DIFFICULTY:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED,
                      b.CreateStruct(flatsync::DifficultyChangedRequest(static_cast<int8_t>(in.byte()))).Union());
    case START_GAME:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME, flatsync::CreateStartGameRequest(b).Union());
    case GAME_OVER:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER,
                      b.CreateStruct(flatsync::GameOverRequest(in.byte())).Union());
    case PLAY_AGAIN:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN, flatsync::CreatePlayAgainRequest(b).Union());
    default: // WITHOUT_MEMBER
        // A table kind without its member.
        return finish(b, static_cast<flatsync::SYNC_MESSAGE_TYPE>(in.byte() % 26), 0);
    }
}

} // namespace

std::vector<Sent> run(const uint8_t* data, size_t size) {
    CheckingOutbox outbox;
    sync_server::RoomServiceOptions options;
    options.room_size = 3;
    options.key_seed = 7;
    options.max_chat_size = 8;
    options.max_description_size = 8;
    sync_server::RoomService service(options, outbox);
    sync_server::RoomService::Clock::time_point now{};
    bool open[CLIENTS + 1] = {};
    Input in(data, size);
    while (!in.empty()) {
        const uint8_t op = in.byte();
        const sync_server::ClientId client = 1 + op / 8 % CLIENTS;
        switch (op % 8) {
        case CONNECT:
            if (!open[client]) {
                open[client] = true;
                service.connected(client, now);
            }
            break;
        case DISCONNECT:
            if (open[client]) {
                open[client] = false;
                service.disconnected(client, now);
            }
            break;
        case TICK:
            now += std::chrono::seconds(in.byte());
            service.tick(now);
            break;
        case FRAME: {
            const std::string frame = in.text(in.byte());
            service.received(client, frame, now);
            break;
        }
        case ANSWER_ICE:
            // The client answers its ICE messages as the game does.
            for (const std::string& reply : outbox.take_replies(client)) {
                service.received(client, reply, now);
            }
            break;
        default: // REQUEST
            // Frames of closed connections are not delivered by the server either, but must be harmless.
            service.received(client, request(in, outbox), now);
            break;
        }
    }
    for (sync_server::ClientId client = 1; client <= CLIENTS; ++client) {
        if (open[client]) {
            service.disconnected(client, now);
        }
    }
    if (service.room_count() != 0 || service.player_count() != 0) {
        std::abort(); // everyone left: nothing may stay behind
    }
    return std::move(outbox.sent);
}

} // namespace room_script
