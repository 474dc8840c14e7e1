#pragma once

#include "multiplayer/juice/ice_manager.hpp"
#include "multiplayer/juice/ice_session_description.hpp"
#include "util/log_rate_limiter.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct _NiceAgent;
struct _GMainContext;
struct _GMainLoop;

// Settings of every agent a JuiceManager makes; the defaults are the game's.
struct JuiceAgentSettings {
    // Numeric local addresses from which host candidates are made; empty:
    // every address of the machine.
    std::vector<std::string> local_addresses;
    // Gather relayed candidates only, so that every link goes through a TURN
    // relay.
    bool relay_only = false;
};

namespace ice {

// One ICE agent: a libnice agent with one UDP component, the GLib main context
// it runs on and the thread that runs that context, named "ice-<player id>".
//
// Events (state changes, local candidates, gathering done, datagrams) are
// handed to the handlers on the agent's thread, or on the thread of `open`
// while gathering starts.
//
// Threads other than the agent's own call it (send, remote description) only
// while they hold a `Use` of it; closing waits until no `Use` is left.
class NiceAgent {
public:
    struct Handlers {
        std::function<void(NiceAgent&, unsigned nice_state)> state_changed;
        std::function<void(NiceAgent&, const std::string& candidate_line)> candidate;
        std::function<void(NiceAgent&)> gathering_done;
        std::function<void(NiceAgent&, std::string_view datagram)> received;
    };

    // Error codes of the agent operations, as libjuice numbers them.
    enum class Error {
        NONE = 0,
        INVALID = -1,
        FAILED = -2,
        NOT_AVAILABLE = -3,
    };
    static std::string_view error_name(Error error);

    // Keeps the agent from being freed while a thread other than its own calls
    // it. Taken while the agent is known to be open (its owner's record found
    // under the owner's lock).
    class Use {
    public:
        Use() = default;
        explicit Use(NiceAgent* agent);
        Use(Use&& other) noexcept;
        Use& operator=(Use&& other) noexcept;
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() { release(); }
        void release();

    private:
        NiceAgent* agent = nullptr;
    };

    // Makes the agent and starts its thread; null when libnice refuses the
    // set-up. Host names of the STUN server and the relays are resolved here.
    static NiceAgent* open(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers);
    // Starts gathering candidates; false when it cannot start.
    bool gather();
    // Waits until no `Use` is left, stops the agents' threads and frees them.
    static void close(const std::vector<NiceAgent*>& agents);

    int64_t get_player_id() const { return player_id; }
    // Sends one datagram on the selected pair; false when it was not sent.
    bool send(const uint8_t* data, uint32_t length);
    // Applies a remote description. The identical description may be applied
    // again; another one is refused. `reason` says why on failure.
    Error set_remote_description(std::string_view sdp, std::string& reason);
    // The local description: credentials and every usable local candidate,
    // gathering finished. Empty when libnice cannot give it.
    std::optional<std::string> read_local_description() const;
    // Thins out the log lines of failed sends of this agent.
    LogRateLimiter& send_failure_log() { return send_failures; }

    NiceAgent(const NiceAgent&) = delete;
    NiceAgent& operator=(const NiceAgent&) = delete;

private:
    struct Config;

    NiceAgent(int64_t player_id, Handlers handlers);
    ~NiceAgent();

    bool set_up(const Config& config, const JuiceAgentSettings& settings);
    void run();
    void wait_for_users();

    const int64_t player_id;
    const Handlers handlers;
    _GMainContext* context = nullptr;
    _GMainLoop* loop = nullptr;
    _NiceAgent* nice = nullptr;
    unsigned stream = 0;
    std::thread thread;
    // Count of threads other than the agent's own that are calling libnice for
    // this agent (see Use). Closing waits until it is 0.
    std::atomic<int> users{0};
    std::mutex users_mutex;
    std::condition_variable users_gone;
    std::mutex remote_mutex;
    std::optional<IceSessionDescription> remote_description;
    LogRateLimiter send_failures;
};

} // namespace ice
