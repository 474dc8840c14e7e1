#pragma once

#include "multiplayer/juice/ice_manager.hpp"
#include "multiplayer/juice/nice_agent.hpp"
#include "util/log_rate_limiter.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The ICE transport over libnice. Every agent starts as the controlling side
// (the ICE tie-breaker settles the roles), gathers host, server-reflexive and
// relayed candidates at once and takes the remote side's whole description in
// one piece; the descriptions have libjuice's text form
// (ice_session_description.hpp).
//
// Agents check consent on the selected pair (RFC 7675), so a peer that
// vanishes is reported FAILED after some seconds. Once an agent has reported
// CONNECTED, it reports CONNECTING again only after the link was lost (FAILED).
//
// Nothing here waits on the network: `create_stream` hands the resolution of
// the server names and the gathering to the agent's thread, and `stop` and
// `disconnect_player` hand the release of the TURN allocations (a round trip
// to the relay, up to a few seconds when the relay no longer answers) to it
// as well; no callback comes for an agent once the call that removed it has
// returned.
//
// Threads: the callbacks run on an agent's thread, or on the thread of
// `connect_ice_player` (libnice reports some state changes from inside it),
// with that agent's delivery lock held. The state and gathering callbacks run
// with `agents_mutex` held; the message callback runs outside it, holding
// `message_callback_mutex` shared, so that the agents of several players
// deliver their datagrams at the same time and no call of the owner waits for
// a delivery. No libnice call for a running agent is made while
// `agents_mutex` is held: operations look records up under it and call libnice
// after releasing it, keeping the agent alive meanwhile by a `Use` that the
// agent's thread waits for before it frees the agent. `disconnect_player` and
// `stop` close the agent, which waits for its delivery lock: no callback of a
// removed player runs once they have returned.
//
// A player has one agent at most: a stream for a player who has one replaces
// it. At most MAX_AGENTS agents run at once, closing ones included; a stream
// past that is refused.
//
// Lock order, outermost first: `create_mutex` (create_stream only, held while
// it closes a replaced agent and opens and starts the new one), an agent's
// remote-description lock, then its delivery lock, then
// `message_callback_mutex`, then `agents_mutex`. A message
// delivery holds the delivery lock and takes `agents_mutex` (shared, for the
// look-up) and `message_callback_mutex` (shared, for the call) one after the
// other, never both. `change_callbacks` takes `message_callback_mutex`, then
// `agents_mutex`, both exclusive. `broadcast` may be called from any thread.
//
// A message callback that throws an exception derived from std::exception has
// it logged and the datagram dropped; the other callbacks must not throw.
class JuiceManager final : public ICEManager {
public:
    // The most agents running at once, counting those still closing (a
    // closing agent's thread releases its TURN allocations, up to a few
    // seconds when the relay does not answer, before it ends). A room holds 4
    // players, so a player links with 3 others at a time; the lobby stops its
    // agents before each new set, which leaves them closing for a moment.
    // 16 is a room's worth several times over. Every agent costs a thread, a
    // GLib main context with its wake-up descriptors, and a UDP socket per
    // local address and per relay with 1 MiB buffers each (four descriptors
    // on a machine with two addresses): a few hundred agents exhaust a
    // 1024-descriptor limit, and GLib then aborts the process.
    static constexpr size_t MAX_AGENTS = 16;

    JuiceManager(const ICEGatheringCompleteCallback& gathering_complete_callback,
                 const ICEStateChangedCallback& state_changed_callback, const ICEMessageCallback& message_callback,
                 JuiceAgentSettings settings = {});
    // Closes every session as `stop` does, then waits until every agent has
    // ended (see `wait_until_closed`).
    ~JuiceManager() override;

    // Routes libnice's GLib log domains into the process logger (verbose and
    // debug lines dropped). Process-wide and idempotent.
    bool static_init() override;
    bool create_stream(const ICEOptions& options) override;
    void stop() override;
    void static_close() override;
    std::optional<std::string> get_ice_sdp_string(int64_t player_id) const override;
    std::optional<int64_t> get_stream_id(int64_t player_id) const override;
    bool connect_ice_player(int64_t player_id, const char* remote_sdp) override;
    // A failing agent is logged at most once a second, with the count of its
    // failures since its last line; so are the lines for a broadcast that
    // reached nobody or not everybody.
    bool broadcast(const std::pair<const uint8_t*, uint32_t>& message) override;
    bool disconnect_player(int64_t player_id) override;
    void change_callbacks(const std::function<void()>& change) override;

    // Blocks until every agent closed so far has released its relays (a few
    // seconds at most when a relay no longer answers), closed its sockets and
    // ended its thread. `stop` and `disconnect_player` return before that.
    void wait_until_closed();

private:
    // libjuice's log levels, which libnice's GLib log levels are mapped onto.
    enum JuiceLogLevel {
        JUICE_LOG_LEVEL_VERBOSE = 0,
        JUICE_LOG_LEVEL_DEBUG = 1,
        JUICE_LOG_LEVEL_INFO = 2,
        JUICE_LOG_LEVEL_WARN = 3,
        JUICE_LOG_LEVEL_ERROR = 4,
        JUICE_LOG_LEVEL_FATAL = 5,
        JUICE_LOG_LEVEL_NONE = 6,
    };

    // The handlers through which an agent reports to this manager.
    ice::NiceAgent::Handlers agent_handlers();
    static ICEConnectionState get_ice_connection_state(unsigned nice_state);
    static bool static_juice_init();
    void close_juice_sessions();

    void on_juice_state_changed(ice::NiceAgent& agent, unsigned nice_state);
    void on_juice_candidate(ice::NiceAgent& agent, const std::string& candidate_line);
    void on_juice_gathering_done(ice::NiceAgent& agent, std::optional<std::string> description);
    void on_juice_recv(ice::NiceAgent& agent, std::string_view message);
    static void juice_logger(JuiceLogLevel level, const char* message);

    using AgentMap = std::unordered_map<ice::NiceAgent*, ICEPlayerModel>;
    // The first record of the player; agents_mutex held.
    AgentMap::iterator find_player(int64_t player_id);
    AgentMap::const_iterator find_player(int64_t player_id) const;

    AgentMap agents;
    // Serialises create_stream, so that the agent count it checks is the one
    // it adds to.
    std::mutex create_mutex;
    // Exclusive to change the records, shared to read them.
    mutable std::shared_mutex agents_mutex;
    // Held shared while the message callback runs, exclusive by
    // `change_callbacks`.
    std::shared_mutex message_callback_mutex;
    const JuiceAgentSettings settings;
    // Agents whose thread has not ended yet, closed ones included.
    const std::shared_ptr<ice::NiceAgent::Census> census = std::make_shared<ice::NiceAgent::Census>();
    LogRateLimiter no_agents_log;
    LogRateLimiter all_failed_log;
    LogRateLimiter some_failed_log;
};
