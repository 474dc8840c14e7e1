#pragma once

#include "multiplayer/juice/ice_manager.hpp"

#include <godot_cpp/classes/node.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// The autoload service ("/root/GlobalNetworkTraversalManager") through which the
// game uses the ICE transport: it owns the ICE manager and the three callbacks
// the manager invokes, and remembers for each remote player the ICE request id
// under which that player's stream was created.
//
// Every operation but `broadcast` belongs to the main thread (checked in debug
// builds). The callbacks run on ICE agent threads with the ICE manager's lock
// held: a callback must never call back into this node; it defers such work to
// the main thread.
class NetworkTraversalManager : public godot::Node {
    GDCLASS(NetworkTraversalManager, godot::Node)

public:
    // The request id reported for a player without one.
    static constexpr int64_t NO_ICE_REQUEST_ID = INT64_MIN;

    NetworkTraversalManager();
    ~NetworkTraversalManager() override;

    void _enter_tree() override;
    void _exit_tree() override;
    void _ready() override;
    void _process(double) override {}
    void _physics_process(double) override {}

    // Records the options' stream id as the player's request id (also when the
    // stream cannot be created), then creates the stream.
    bool create_stream(const ICEOptions& options);
    bool connect_ice_player(int64_t player_id, const char* remote_sdp);
    std::optional<std::string> get_ice_sdp_string(int64_t player_id) const;
    std::optional<int64_t> get_stream_id(int64_t player_id) const;
    // The recorded request id, or NO_ICE_REQUEST_ID.
    int64_t get_ice_request_id(int64_t player_id) const;
    // Sends one datagram to every peer (any thread). Zero bytes: true, nothing sent.
    bool broadcast(const std::pair<const uint8_t*, uint32_t>& message);
    bool broadcast(std::string& message);
    bool disconnect_player(int64_t player_id);
    // Destroys every agent and forgets the request ids; the callbacks stay.
    NetworkTraversalManager* stop_ice_manager();

    NetworkTraversalManager* set_on_candidate_gathering_complete(const ICEGatheringCompleteCallback& callback);
    NetworkTraversalManager* set_on_candidate_state_changed(const ICEStateChangedCallback& callback);
    NetworkTraversalManager* set_on_message(const ICEMessageCallback& callback);
    NetworkTraversalManager* clear_callbacks();
    // Runs `change` on the three callbacks while no callback runs (under the
    // ICE manager's lock), for an owner that replaces only what is its own.
    NetworkTraversalManager* change_callbacks(
        const std::function<void(ICEGatheringCompleteCallback&, ICEStateChangedCallback&, ICEMessageCallback&)>&
            change);

    void initialise_ice_manager();
    bool is_ice_gathering_state() const { return ice_gathering_state; }

protected:
    static void _bind_methods() {}

private:
    // Lets test programs put another transport in place of the ICE manager.
    friend struct NetworkTraversalManagerTestAccess;

    std::unordered_map<int64_t, int64_t> ice_request_ids;
    bool ice_gathering_state = true;
    // The ICE manager holds references to these three: they live as long as
    // the node and are replaced only under the manager's lock.
    ICEGatheringCompleteCallback on_candidate_gathering_complete;
    ICEStateChangedCallback on_candidate_state_changed;
    ICEMessageCallback on_message;
    std::unique_ptr<ICEManager> ice_manager;
};
