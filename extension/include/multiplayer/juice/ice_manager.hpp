#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Connection state of one ICE link as the game sees it.
enum class ICEConnectionState : int32_t {
    CONNECTING = 0,
    CONNECTED = 1,
    FAILED = 2,
};

// The enumerator name ("CONNECTING", "CONNECTED", "FAILED"); empty for any
// other value.
std::string_view ice_connection_state_name(ICEConnectionState state);

// Set-up of one ICE stream (one agent per remote player).
struct ICEOptions {
    // One TURN relay, used with long-term credentials over UDP.
    struct TurnServer {
        std::string host;
        uint16_t port;
        std::string username;
        std::string password;
    };

    // Id of this stream: the ICE request id that the sync server gave for
    // the link to this player.
    int64_t stream_id;
    int64_t player_id;
    std::string stun_server_host;
    uint16_t stun_server_port;
    // Added to the agent in this order.
    std::vector<TurnServer> turn_servers;
    // Whether the local player's id is lower than the remote player's id.
    bool is_local_id_lower;
    // Gather relayed candidates only, so that the link goes through one of
    // the TURN relays.
    bool relay_only = false;
};

// What the ICE manager keeps for one agent.
class ICEPlayerModel {
public:
    ICEPlayerModel(int64_t stream_id, int64_t player_id);

    int64_t get_stream_id() const { return stream_id; }
    int64_t get_player_id() const { return player_id; }
    bool is_ice_candidate_gathering_complete() const;
    void set_is_ice_candidate_gathering_complete(bool complete);
    const std::string& get_ice_sdp() const { return ice_sdp; }
    void set_ice_sdp(std::string&& sdp);

private:
    int64_t stream_id;
    int64_t player_id;
    // Written on an agent's thread, read by callers on other threads.
    std::atomic<bool> ice_candidate_gathering_complete{false};
    // Empty until gathering has finished successfully.
    std::string ice_sdp;
};

// Candidate gathering of an agent has finished: (player id, stream id, success).
using ICEGatheringCompleteCallback = std::function<void(int64_t, int64_t, bool)>;
// The agent's connection state changed: (player id, stream id, new state).
using ICEStateChangedCallback = std::function<void(int64_t, int64_t, ICEConnectionState)>;
// A datagram arrived: (player id, stream id, datagram). The view is valid only
// during the call.
using ICEMessageCallback = std::function<void(int64_t, int64_t, const std::string_view&)>;

// The ICE transport: one agent per remote player, each a direct UDP link.
//
// The three callbacks are owned by the creator of the transport, which keeps
// them alive for the transport's whole life; the transport holds references,
// so a new function stored in one of them is called from the next event on.
// Callbacks run on an agent's thread (or on the thread that creates a stream,
// while gathering starts) with locks of the transport held (the message
// callback of different agents possibly at the same time): they must return
// quickly, must not throw (the message callback excepted, see `JuiceManager`),
// and must never call back into the transport.
class ICEManager {
public:
    ICEManager(const ICEGatheringCompleteCallback& gathering_complete_callback,
               const ICEStateChangedCallback& state_changed_callback, const ICEMessageCallback& message_callback);
    virtual ~ICEManager() = default;

    ICEManager(const ICEManager&) = delete;
    ICEManager& operator=(const ICEManager&) = delete;

    // Process-wide set-up of the ICE library's logging; always true.
    virtual bool static_init() = 0;
    // Creates an agent for `options.player_id` and starts gathering candidates;
    // true when the agent was created and gathering has started. A player has
    // one agent at most: a new stream for a player replaces the old one.
    virtual bool create_stream(const ICEOptions& options) = 0;
    // Destroys every agent. The transport stays usable.
    virtual void stop() = 0;
    virtual void static_close() = 0;
    // The local session description, once gathering has finished with one.
    virtual std::optional<std::string> get_ice_sdp_string(int64_t player_id) const = 0;
    virtual std::optional<int64_t> get_stream_id(int64_t player_id) const = 0;
    // Applies the remote player's whole session description.
    virtual bool connect_ice_player(int64_t player_id, const char* remote_sdp) = 0;
    // Sends one datagram to every agent; true when every agent took it.
    virtual bool broadcast(const std::pair<const uint8_t*, uint32_t>& message) = 0;
    // Destroys the first agent of the player; false when there is none. No
    // callback comes for that agent once this has returned.
    virtual bool disconnect_player(int64_t player_id) = 0;
    // Runs `change` while no callback is running, so that the owner can
    // replace or clear the callables safely. Never call it from a callback.
    virtual void change_callbacks(const std::function<void()>& change) = 0;

    // Event delivery: each calls its callable unless the callable is empty.
    void on_candidate_gathering_complete(int64_t player_id, int64_t stream_id, bool success) const;
    void on_candidate_state_changed(int64_t player_id, int64_t stream_id, ICEConnectionState state) const;
    void on_message(int64_t player_id, int64_t stream_id, const std::string_view& message) const;

private:
    const ICEGatheringCompleteCallback& gathering_complete_callback;
    const ICEStateChangedCallback& state_changed_callback;
    const ICEMessageCallback& message_callback;
};
