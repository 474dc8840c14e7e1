#pragma once

#include "multiplayer/juice/ice_manager.hpp"
#include "multiplayer/juice/ice_session_description.hpp"
#include "util/log_rate_limiter.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _NiceAgent;
struct _GMainContext;
struct _GMainLoop;

// Settings of every agent a JuiceManager makes; the defaults are the game's.
struct JuiceAgentSettings {
    // Numeric local addresses from which host candidates are made; empty:
    // every routable address of the machine (IPv6 link-local addresses are
    // never used: a peer could not reach them without a zone id).
    std::vector<std::string> local_addresses;
    // Gather relayed candidates only, so that every link goes through a TURN
    // relay (a stream's own `ICEOptions::relay_only` asks the same of its agent).
    bool relay_only = false;
    // Turns a STUN or TURN host name into a numeric address, empty when it
    // does not resolve; empty: the system resolver. Called on the agent's
    // thread, where it may block.
    std::function<std::optional<std::string>(const std::string& host)> resolve_host = nullptr;
};

namespace ice {

// One ICE agent: a libnice agent with one UDP component, the GLib main context
// it runs on and the thread that runs that context, named "ice-<player id>".
//
// `open` and `start` return at once: the agent's thread resolves the STUN and TURN host
// names, gathers candidates and then runs the agent. `close` returns at once
// too: the thread releases the TURN allocations (waiting for the relay at most
// a few seconds), frees the agent and ends; the `Census` given to `open` counts
// the agents whose thread has not ended yet.
//
// Threads and locks: the handlers run on the agent's thread, or on a thread
// that applies a remote description (libnice reports some state changes from
// inside that call), always with `delivery_mutex` held; `close` takes it too,
// so no handler runs once `close` has returned. The handlers may take their
// owner's lock, so the owner never calls `close` while holding it. Threads
// other than the agent's own call it (send, remote description) only while
// they hold a `Use` of it; the thread frees the agent only when no `Use` is
// left.
class NiceAgent {
public:
    struct Handlers {
        std::function<void(NiceAgent&, unsigned nice_state)> state_changed;
        std::function<void(NiceAgent&, const std::string& candidate_line)> candidate;
        // The local description, or nothing when gathering could not start or
        // libnice could not give the description.
        std::function<void(NiceAgent&, std::optional<std::string> description)> gathering_done;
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

    // Counts the agents of one owner whose thread still runs.
    class Census {
    public:
        // Blocks until every agent counted here has ended.
        void wait_until_empty();
        // Agents started and not yet ended, closing ones included.
        size_t count();

    private:
        friend class NiceAgent;
        std::mutex mutex;
        std::condition_variable emptied;
        size_t running = 0;
    };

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

    // Receive and send buffer of every socket of an agent, so that a burst of
    // datagrams is not lost while the agent's thread is busy.
    static constexpr int SOCKET_BUFFER_BYTES = 1 << 20;

    // Makes the agent; null when libnice refuses the set-up. No handler runs
    // before `start`.
    static NiceAgent* open(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers,
                           std::shared_ptr<Census> census);
    // Starts the agent's thread, which resolves the servers and gathers
    // candidates. Called once; an agent that is closed without having been
    // started is freed by `close` itself.
    void start();
    // Stops the handlers and hands the agent to its thread, which closes and
    // frees it. The caller must not touch the agent afterwards.
    void close();

    int64_t get_player_id() const { return player_id; }
    // Sends one datagram on the selected pair; false when it was not sent.
    bool send(const uint8_t* data, uint32_t length);
    // Applies a remote description. A later description with the same ufrag
    // and password adds the candidates that are new (up to
    // ICE_MAX_REMOTE_CANDIDATES in all); one with other credentials, or with
    // this agent's own ufrag, is refused. `reason` says why on failure.
    Error set_remote_description(std::string_view sdp, std::string& reason);
    // Thins out the log lines of failed sends of this agent.
    LogRateLimiter& send_failure_log() { return send_failures; }

    NiceAgent(const NiceAgent&) = delete;
    NiceAgent& operator=(const NiceAgent&) = delete;

private:
    NiceAgent(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers,
              std::shared_ptr<Census> census);
    ~NiceAgent();

    bool set_up();
    // The thread: start, run the loop until closed, free the agent.
    void run();
    // Resolves the servers, chooses the local addresses and starts gathering.
    void begin_gathering();
    void configure_servers();
    void add_local_addresses();
    void enlarge_socket_buffers();
    std::optional<std::string> read_local_description() const;
    // Candidate types ("host", "srflx", "prflx", "relay") of the selected pair.
    struct SelectedPairTypes {
        std::string_view local;
        std::string_view remote;
    };
    std::optional<SelectedPairTypes> read_selected_pair_types() const;
    // Logs the selected pair's candidate types when the link comes up.
    void on_state_changed(unsigned nice_state);
    void on_gathering_done();
    bool is_closed();
    void wait_for_users();

    const int64_t player_id;
    const ICEOptions options;
    const JuiceAgentSettings settings;
    const Handlers handlers;
    const std::shared_ptr<Census> census;
    _GMainContext* context = nullptr;
    _GMainLoop* loop = nullptr;
    _NiceAgent* nice = nullptr;
    unsigned stream = 0;
    bool started = false;

    // Held while a handler runs; guards the two fields below.
    std::mutex delivery_mutex;
    bool closed = false;
    // A nominated pair carries the link; libnice's later checks of new pairs
    // do not take it down.
    bool link_up = false;

    // Count of threads other than the agent's own that are calling libnice for
    // this agent (see Use). The thread frees the agent only once it is 0.
    std::atomic<int> users{0};
    std::mutex users_mutex;
    std::condition_variable users_gone;

    std::mutex remote_mutex;
    std::optional<IceSessionDescription> remote_description;
    LogRateLimiter send_failures;
};

} // namespace ice
