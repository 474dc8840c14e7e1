#pragma once

#include "autoload/network_traversal_manager.hpp"
#include "multiplayer/juice/ice_manager.hpp"
#include "multiplayer/juice/juice_manager.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Test programs put another transport in place of a traversal manager's ICE
// manager; the new one refers to the node's own three callbacks, so the
// handlers installed on the node (the coordinator's, a screen's) receive its
// events.
struct NetworkTraversalManagerTestAccess {
    template <class Manager, class... Args>
    static Manager& replace_ice_manager(NetworkTraversalManager& node, Args&&... args) {
        node.ice_manager.reset();
        auto manager = std::make_unique<Manager>(node.on_candidate_gathering_complete, node.on_candidate_state_changed,
                                                 node.on_message, std::forward<Args>(args)...);
        Manager& result = *manager;
        node.ice_manager = std::move(manager);
        return result;
    }

    // Which of the node's three callbacks hold a function (main thread, while
    // no event is being delivered).
    struct Installed {
        bool gathering_complete;
        bool state_changed;
        bool message;
    };
    static Installed installed_callbacks(const NetworkTraversalManager& node) {
        return {static_cast<bool>(node.on_candidate_gathering_complete),
                static_cast<bool>(node.on_candidate_state_changed), static_cast<bool>(node.on_message)};
    }
};

namespace brondavel_test {

// A real libnice transport whose agents use 127.0.0.1 only.
JuiceManager& use_loopback_ice(NetworkTraversalManager& node);

// A transport without agents that records what is sent and lets the test
// deliver events. Events are delivered under the same lock as callback
// changes, as the real transport does.
class RecordingIceManager final : public ICEManager {
public:
    RecordingIceManager(const ICEGatheringCompleteCallback& gathering, const ICEStateChangedCallback& state,
                        const ICEMessageCallback& message);

    // Players that have a link: disconnect_player removes one and returns true.
    void add_link(int64_t player_id);
    // Broadcasts block until release_broadcasts() while held.
    void hold_broadcasts();
    void release_broadcasts();

    // Datagrams broadcast so far.
    std::vector<std::string> broadcasts() const;
    // Waits (30 s at most) until at least `count` datagrams were broadcast.
    bool wait_broadcasts(size_t count) const;
    std::vector<int64_t> disconnects() const;

    void deliver_message(int64_t player_id, int64_t stream_id, const std::string& bytes);
    void deliver_state(int64_t player_id, int64_t stream_id, ICEConnectionState state);
    void deliver_gathering(int64_t player_id, int64_t stream_id, bool success);

    bool static_init() override { return true; }
    bool create_stream(const ICEOptions& options) override;
    void stop() override;
    void static_close() override {}
    std::optional<std::string> get_ice_sdp_string(int64_t) const override { return std::nullopt; }
    std::optional<int64_t> get_stream_id(int64_t) const override { return std::nullopt; }
    bool connect_ice_player(int64_t, const char*) override { return false; }
    bool broadcast(const std::pair<const uint8_t*, uint32_t>& message) override;
    bool disconnect_player(int64_t player_id) override;
    void change_callbacks(const std::function<void()>& change) override;

private:
    // Held while a callback runs or the callbacks change.
    mutable std::mutex callbacks_mutex;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::multiset<int64_t> links;
    std::vector<std::string> sent;
    std::vector<int64_t> disconnected;
    bool held = false;
};

} // namespace brondavel_test
