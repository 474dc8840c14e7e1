#pragma once

// The room logic of the sync server: authentication, rooms by key, the ICE
// set-up of every join, lobby changes, chat, start, game over and play
// again. It knows nothing of sockets: the networking (RoomHandler) hands it
// each connection's events and it answers through an Outbox.
//
// Threads: not thread-safe. One thread at a time calls connected, received,
// disconnected and tick (the server's I/O thread); only stats() may be read
// from any thread.

#include "sync_server/outbox.hpp"
#include "sync_server/room.hpp"
#include "sync_server/room_player.hpp"
#include "sync_server/sync_responses.hpp"

#include "sync_message_generated.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sync_server {

struct RoomServiceOptions {
    // Sent in the welcome message; the client compares it byte for byte with its own.
    std::string version = "20240213";
    size_t room_size = 4;
    // A connection that has not authenticated within this time is closed.
    std::chrono::milliseconds authentication_timeout{10'000};
    // A connection that has sent nothing for this long is closed (a match
    // sends nothing to the server, so this is long).
    std::chrono::milliseconds idle_timeout{30 * 60'000};
    // A join whose ICE set-up has not finished by then fails.
    std::chrono::milliseconds ice_timeout{60'000};
    size_t max_username_size = 256;
    size_t max_chat_size = 512;
    // Chat lines a player may send at once, and the time after which one
    // more is allowed (a sustained two a second); a line past that is
    // refused (VALID_CHAT_MESSAGE), so that no player floods a room. 0 lines:
    // no limit.
    size_t chat_burst = 10;
    std::chrono::milliseconds chat_interval{500};
    size_t max_description_size = 16 * 1024;
    // Seed of the room keys; 0 draws one from the system.
    uint64_t key_seed = 0;
};

struct RoomServiceStats {
    uint64_t requests = 0;  // verified requests handled
    uint64_t refused = 0;   // error responses sent
    uint64_t malformed = 0; // frames that did not verify, dropped
    uint64_t ignored = 0;   // verified messages of a kind the server does not take
    uint64_t timed_out = 0; // connections closed for silence or no authentication
};

class RoomService {
public:
    using Clock = std::chrono::steady_clock;

    RoomService(RoomServiceOptions options, Outbox& outbox);

    void connected(ClientId client, Clock::time_point now);
    void received(ClientId client, std::string_view frame, Clock::time_point now);
    void disconnected(ClientId client, Clock::time_point now);
    // Time-outs: silent connections and ICE set-ups past their deadline.
    void tick(Clock::time_point now);

    RoomServiceStats stats() const;
    size_t room_count() const { return rooms.size(); }
    size_t player_count() const { return players.size(); }
    // The room's members in join order; empty when there is no such room.
    std::vector<int64_t> members_of(const std::string& key) const;

private:
    using Validator = flatsync::Validator;
    using Kind = flatsync::SYNC_MESSAGE_TYPE;

    void handle(RoomPlayer& player, const flatsync::SyncMessage& message, Clock::time_point now);
    void authenticate(RoomPlayer& player, const flatsync::AuthenticatePlayerRequest* request);
    void join(RoomPlayer& player, const flatsync::JoinRoomRequest* request, Clock::time_point now);
    void description(RoomPlayer& player, const flatsync::IceSdpStringRequest* request, Clock::time_point now);
    void connection_status(RoomPlayer& player, const flatsync::IceConnectionStatusRequest* request,
                           Clock::time_point now);
    void leave(RoomPlayer& player, Clock::time_point now);
    void player_change(RoomPlayer& player, const flatsync::GameRoomPlayerChangeRequest* request, Clock::time_point now);
    void chat(RoomPlayer& player, const flatsync::ChatMessageRequest* request, Clock::time_point now);
    // Whether the player may send one more chat line now; takes it if so.
    bool take_chat_line(RoomPlayer& player, Clock::time_point now);
    void difficulty(RoomPlayer& player, const flatsync::DifficultyChangedRequest* request);
    void start(RoomPlayer& player);
    void game_over(RoomPlayer& player, const flatsync::GameOverRequest* request);
    void play_again(RoomPlayer& player, Clock::time_point now);

    void refuse(const RoomPlayer& player, Kind request, Validator validator);
    void refuse_change(const RoomPlayer& player, const SyncResponses::Player& target,
                       flatsync::GameRoomPlayerState state, Validator validator);

    // Takes the player out of whatever room holds it (member, joining or
    // queued), telling the others; `kicked` leaves out the PlayerLeave that
    // the Kick already announced.
    void take_out_of_room(RoomPlayer& player, Clock::time_point now, bool kicked = false);
    void fresh_room(RoomPlayer& player);
    // Starts the next queued join of the room when none runs.
    void start_next_join(Room& room, Clock::time_point now);
    void begin_join(Room& room, RoomPlayer& joiner, Clock::time_point now);
    void finish_join(Room& room);
    void fail_join(Room& room, int64_t cause, Clock::time_point now);
    void swap_descriptions(const Room& room);
    void hand_over_ownership(Room& room);
    void forget_if_abandoned(const std::string& key);

    Room* room_of(const RoomPlayer& player);
    RoomPlayer* player_by_id(int64_t id);
    SyncResponses::Player record(const RoomPlayer& player, const Room* room) const;
    SyncResponses::Player record(int64_t id, const Room* room);
    std::vector<SyncResponses::Player> lobby_records(const Room& room, int64_t extra = 0);
    void send(const RoomPlayer& player, std::string message);
    void send(int64_t player_id, const std::string& message);
    // To the room's members in its lobby; `all` also reaches members away in a match.
    void broadcast(const Room& room, const std::string& message, bool all = false, int64_t except = 0);
    std::string new_room_key();

    const RoomServiceOptions options;
    Outbox& outbox;
    std::unordered_map<ClientId, RoomPlayer> players;
    std::unordered_map<int64_t, ClientId> clients_by_player;
    std::map<std::string, Room> rooms;
    int64_t next_player_id = 1;
    int64_t next_ice_request_id = 1;
    std::mt19937_64 key_random;

    struct Counters {
        std::atomic<uint64_t> requests{0};
        std::atomic<uint64_t> refused{0};
        std::atomic<uint64_t> malformed{0};
        std::atomic<uint64_t> ignored{0};
        std::atomic<uint64_t> timed_out{0};
    } counters;
};

} // namespace sync_server
