// Drives the sync server's room logic with a sequence of operations read
// from the input: connections opening and ending, clock ticks, arbitrary
// frames, and well-formed requests whose fields (players, ICE ids, room keys
// the server handed out, flags) come from the input, so that joins, ICE
// set-ups, lobby changes, matches and play-again are reached. Every message
// the server sends must verify as a sync message.

#include "sync_server/room_service.hpp"

#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint64_t CLIENTS = 6;

class CheckingOutbox : public sync_server::Outbox {
public:
    void send(sync_server::ClientId, std::string message) override {
        std::vector<uint64_t> aligned((message.size() + 7) / 8);
        std::memcpy(aligned.data(), message.data(), message.size());
        const auto* data = reinterpret_cast<const uint8_t*>(aligned.data());
        flatbuffers::Verifier verifier(data, message.size());
        if (!verifier.VerifyBuffer<flatsync::SyncMessage>(nullptr)) {
            std::abort();
        }
        // Room keys the server hands out, for later joins.
        if (const auto* snapshot = flatsync::GetSyncMessage(data)->message_as_RESPONSE_GAME_ROOM_SNAPSHOT()) {
            if (snapshot->game_room_key() != nullptr && keys.size() < 64) {
                keys.push_back(snapshot->game_room_key()->str());
            }
        }
    }
    void close(sync_server::ClientId) override {}

    std::vector<std::string> keys;
};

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

std::string request(Input& in, const std::vector<std::string>& keys) {
    flatbuffers::FlatBufferBuilder b;
    const uint8_t kind = in.byte() % 12;
    const int64_t player = in.byte() % (CLIENTS + 2);
    const int64_t ice = in.byte() % 6;
    const bool flag = (in.byte() & 1) != 0;
    switch (kind) {
    case 0:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER,
                      flatsync::CreateAuthenticatePlayerRequest(b, b.CreateString(in.text(in.byte() % 8)), 1).Union());
    case 1: {
        const std::string key = !keys.empty() && !flag ? keys[in.byte() % keys.size()] : in.text(in.byte() % 8);
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM,
                      flatsync::CreateJoinRoomRequest(b, flag && (ice & 1) != 0, b.CreateString(key)).Union());
    }
    case 2: {
        const auto stream = flatsync::CreateIceStream(b, player, b.CreateString(in.text(in.byte() % 16)));
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING,
                      flatsync::CreateIceSdpStringRequest(b, flag || (ice & 1) != 0, stream, ice).Union());
    }
    case 3:
        return finish(
            b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS,
            b.CreateStruct(flatsync::IceConnectionStatusRequest(player, flag || (ice & 1) != 0, ice)).Union());
    case 4:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM, flatsync::CreateLeaveRoomRequest(b).Union());
    case 5: {
        const auto target = flatsync::CreateLobbyPlayer(b, player, b.CreateString("p"), 1, false, in.byte() % 4, flag);
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE,
                      flatsync::CreateGameRoomPlayerChangeRequest(
                          b, target, static_cast<flatsync::GameRoomPlayerRequestChange>(in.byte() % 5))
                          .Union());
    }
    case 6:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE,
                      flatsync::CreateChatMessageRequest(b, b.CreateString(in.text(in.byte() % 16))).Union());
    case 7:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED,
                      b.CreateStruct(flatsync::DifficultyChangedRequest(static_cast<int8_t>(in.byte()))).Union());
    case 8:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME, flatsync::CreateStartGameRequest(b).Union());
    case 9:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER,
                      b.CreateStruct(flatsync::GameOverRequest(in.byte())).Union());
    case 10:
        return finish(b, flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN, flatsync::CreatePlayAgainRequest(b).Union());
    default:
        // A table kind without its member.
        return finish(b, static_cast<flatsync::SYNC_MESSAGE_TYPE>(in.byte() % 26), 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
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
        case 0:
            if (!open[client]) {
                open[client] = true;
                service.connected(client, now);
            }
            break;
        case 1:
            if (open[client]) {
                open[client] = false;
                service.disconnected(client, now);
            }
            break;
        case 2:
            now += std::chrono::seconds(in.byte());
            service.tick(now);
            break;
        case 3: {
            const std::string frame = in.text(in.byte());
            service.received(client, frame, now);
            break;
        }
        default:
            // Frames of closed connections are not delivered by the server either, but must be harmless.
            service.received(client, request(in, outbox.keys), now);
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
    return 0;
}
