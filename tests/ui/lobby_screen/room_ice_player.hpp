#pragma once

#include "multiplayer/juice/juice_manager.hpp"
#include "sync_message_generated.h"
#include "tls_room_client.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace lobby_test {

// A player without a screen against the room server: a sync connection of the
// game's client class over TLS and one real ICE agent per link, with host
// candidates on 127.0.0.1 only, or with a TURN relay, through that relay only.
// drive() plays the ICE side of the room as the
// game does: the streams for the members it meets or the joiner announced to
// it, its descriptions once gathered, the remote descriptions it is sent, and
// its link statuses once they are known.
//
// Threads: the agents' callbacks run on their threads with the transport's
// lock held, so they only queue the event (under `mutex`); drive(), on the
// caller's thread, takes the events and the received messages and acts on
// them. The connection keeps its own record (TlsRoomClient).
class RoomIcePlayer {
public:
    explicit RoomIcePlayer(uint16_t port, std::optional<ICEOptions::TurnServer> relay = std::nullopt);
    RoomIcePlayer(const RoomIcePlayer&) = delete;
    RoomIcePlayer& operator=(const RoomIcePlayer&) = delete;

    // Waits for the connection, then asks to be authenticated as `name`;
    // false when the connection did not come within `ceiling`.
    bool authenticate(const std::string& name, std::chrono::milliseconds ceiling);
    // Acts on what came since the last call; false when an ICE call failed.
    bool drive();

    void send(const std::string& message) { client->send(message); }
    void join(const std::string& key);
    // Leaves the room; in_own_room() holds again once the server put the player back in a room of its own.
    void leave();
    // Closes every link.
    void stop_ice() { ice->stop(); }

    // The player's id once authenticated, 0 before.
    int64_t id() const { return player_id; }
    // The players announced as joined to this one's room.
    const std::set<int64_t>& joined() const { return joined_ids; }
    void forget_joined() { joined_ids.clear(); }
    bool in_own_room() const { return own_room; }
    // Messages received of one kind.
    size_t count_of(flatsync::SYNC_MESSAGE_TYPE kind) const { return client->count_of(kind); }

private:
    struct Event {
        bool gathering = false;
        int64_t player_id = 0;
        int64_t stream_id = 0;
        bool success = false;
        ICEConnectionState state = ICEConnectionState::CONNECTING;
    };

    void push(const Event& event);
    ICEOptions stream_options(int64_t stream_id, int64_t player_id) const;
    bool act_on_messages();
    void act_on_events();

    // Declared before the transport, which holds references to the callbacks.
    std::mutex mutex;
    std::deque<Event> events;
    ICEGatheringCompleteCallback on_gathering;
    ICEStateChangedCallback on_state;
    ICEMessageCallback on_message;
    std::unique_ptr<JuiceManager> ice;
    std::unique_ptr<room_server_test::TlsRoomClient> client;
    std::optional<ICEOptions::TurnServer> relay;
    size_t seen = 0;
    int64_t player_id = 0;
    std::set<int64_t> joined_ids;
    bool own_room = false;
};

} // namespace lobby_test
