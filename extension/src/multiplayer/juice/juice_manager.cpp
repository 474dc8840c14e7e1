#include "multiplayer/juice/juice_manager.hpp"

#include "multiplayer/juice/ice_session_description.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <nice/agent.h>
#include <nice/debug.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <thread>
#include <tuple>
#include <utility>

struct JuiceAgent {
    JuiceManager* manager = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    NiceAgent* agent = nullptr;
    guint stream = 0;
    std::thread thread;
    // Count of threads other than the agent's own that are calling libnice for
    // this agent (see AgentUse). Destroying the agent waits until it is 0.
    std::atomic<int> users{0};
    std::mutex users_mutex;
    std::condition_variable users_gone;
    std::mutex remote_mutex;
    std::optional<IceSessionDescription> remote_description;
    LogRateLimiter send_failures;
};

namespace {

constexpr guint COMPONENT = 1;
// How long destroying an agent waits for its TURN allocations to be released.
constexpr guint CLOSE_DEADLINE_MS = 3000;

// Keeps an agent alive while a thread other than the agent's own calls libnice
// for it. Made while the agent's record is found under agents_mutex, so an
// agent whose record is gone gets no new users; taking no lock there keeps
// agents_mutex out of any lock order with the wait for the users.
class AgentUse {
public:
    AgentUse() = default;
    explicit AgentUse(JuiceAgent* agent) : agent(agent) { agent->users.fetch_add(1); }
    AgentUse(AgentUse&& other) noexcept : agent(std::exchange(other.agent, nullptr)) {}
    AgentUse& operator=(AgentUse&& other) noexcept {
        release();
        agent = std::exchange(other.agent, nullptr);
        return *this;
    }
    AgentUse(const AgentUse&) = delete;
    AgentUse& operator=(const AgentUse&) = delete;
    ~AgentUse() { release(); }

    void release() {
        if (agent != nullptr) {
            // Under the mutex: the waiting destroyer frees the agent as soon as
            // it sees 0, which it can only once this lock is released.
            std::lock_guard<std::mutex> lock(agent->users_mutex);
            if (agent->users.fetch_sub(1) == 1) {
                agent->users_gone.notify_all();
            }
        }
        agent = nullptr;
    }

private:
    JuiceAgent* agent = nullptr;
};

void wait_for_users(JuiceAgent& agent) {
    std::unique_lock<std::mutex> lock(agent.users_mutex);
    agent.users_gone.wait(lock, [&agent] { return agent.users.load() == 0; });
}

// Error codes of the agent operations, as libjuice numbers them.
enum class AgentError {
    NONE = 0,
    INVALID = -1,
    FAILED = -2,
    NOT_AVAILABLE = -3,
};

std::string_view agent_error_name(AgentError error) {
    switch (error) {
    case AgentError::NONE:
        return "NONE";
    case AgentError::INVALID:
        return "INVALID";
    case AgentError::FAILED:
        return "FAILED";
    case AgentError::NOT_AVAILABLE:
        return "NOT_AVAILABLE";
    }
    return "";
}

// Tail of a thinned-out log line that stands for more than one occurrence.
std::string since_last_report(uint64_t occurrences) {
    return occurrences > 1 ? fmt::format(" ({} failures since the last report)", occurrences) : std::string();
}

// Resolves a host name to a numeric address, IPv4 preferred. libnice takes
// numeric addresses only.
std::optional<std::string> resolve_host(const std::string& host, std::string_view role) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        SPDLOG_WARN("Failed to resolve the {} host {}: {}", role, host, gai_strerror(error));
        return std::nullopt;
    }
    const addrinfo* chosen = found;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
    }
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* address = chosen->ai_family == AF_INET
                              ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
                              : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
    const bool converted = inet_ntop(chosen->ai_family, address, text.data(), text.size()) != nullptr;
    freeaddrinfo(found);
    if (!converted) {
        SPDLOG_WARN("Failed to resolve the {} host {}", role, host);
        return std::nullopt;
    }
    return std::string(text.data());
}

// A local candidate in the description's form; empty for candidates a peer
// cannot use through this description (not UDP, other types).
std::optional<IceCandidate> to_ice_candidate(const NiceCandidate& candidate) {
    if (candidate.transport != NICE_CANDIDATE_TRANSPORT_UDP || candidate.component_id != COMPONENT) {
        return std::nullopt;
    }
    IceCandidate result;
    switch (candidate.type) {
    case NICE_CANDIDATE_TYPE_HOST:
        result.type = IceCandidateType::HOST;
        break;
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE:
        result.type = IceCandidateType::SERVER_REFLEXIVE;
        break;
    case NICE_CANDIDATE_TYPE_RELAYED:
        result.type = IceCandidateType::RELAYED;
        break;
    default:
        return std::nullopt;
    }
    std::array<gchar, NICE_ADDRESS_STRING_LEN> address{};
    nice_address_to_string(&candidate.addr, address.data());
    result.foundation = candidate.foundation;
    result.component = candidate.component_id;
    result.priority = candidate.priority;
    result.address = address.data();
    result.port = static_cast<uint16_t>(nice_address_get_port(&candidate.addr));
    return result;
}

NiceCandidate* to_nice_candidate(const IceCandidate& candidate, guint stream) {
    NiceCandidateType type = NICE_CANDIDATE_TYPE_HOST;
    if (candidate.type == IceCandidateType::SERVER_REFLEXIVE) {
        type = NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE;
    } else if (candidate.type == IceCandidateType::RELAYED) {
        type = NICE_CANDIDATE_TYPE_RELAYED;
    }
    NiceCandidate* result = nice_candidate_new(type);
    result->transport = NICE_CANDIDATE_TRANSPORT_UDP;
    result->stream_id = stream;
    result->component_id = COMPONENT;
    result->priority = candidate.priority;
    g_strlcpy(result->foundation, candidate.foundation.c_str(), NICE_CANDIDATE_MAX_FOUNDATION);
    if (!nice_address_set_from_string(&result->addr, candidate.address.c_str())) {
        nice_candidate_free(result);
        return nullptr;
    }
    nice_address_set_port(&result->addr, candidate.port);
    return result;
}

// The agent's local description: credentials and every usable local
// candidate, gathering finished.
std::optional<std::string> read_local_description(const JuiceAgent& agent) {
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (!nice_agent_get_local_credentials(agent.agent, agent.stream, &ufrag, &pwd)) {
        return std::nullopt;
    }
    IceSessionDescription description;
    description.ice_ufrag = ufrag;
    description.ice_pwd = pwd;
    g_free(ufrag);
    g_free(pwd);
    GSList* candidates = nice_agent_get_local_candidates(agent.agent, agent.stream, COMPONENT);
    for (GSList* item = candidates; item != nullptr; item = item->next) {
        if (auto candidate = to_ice_candidate(*static_cast<const NiceCandidate*>(item->data))) {
            description.candidates.push_back(std::move(*candidate));
        }
    }
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    description.end_of_candidates = true;
    return format_ice_description(description);
}

// Applies a remote description to a running agent. The identical description
// may be applied again; another one is refused.
AgentError set_remote_description(JuiceAgent& agent, std::string_view sdp, std::string& reason) {
    auto description = parse_ice_description(sdp, &reason);
    if (!description) {
        return AgentError::INVALID;
    }
    std::lock_guard<std::mutex> lock(agent.remote_mutex);
    if (agent.remote_description) {
        if (*agent.remote_description == *description) {
            return AgentError::NONE;
        }
        reason = "a different remote description is already set";
        return AgentError::FAILED;
    }
    if (!nice_agent_set_remote_credentials(agent.agent, agent.stream, description->ice_ufrag.c_str(),
                                           description->ice_pwd.c_str())) {
        reason = "credentials refused";
        return AgentError::FAILED;
    }
    GSList* candidates = nullptr;
    for (const auto& candidate : description->candidates) {
        if (NiceCandidate* converted = to_nice_candidate(candidate, agent.stream)) {
            candidates = g_slist_prepend(candidates, converted);
        }
    }
    candidates = g_slist_reverse(candidates);
    const int added = candidates == nullptr
                          ? 0
                          : nice_agent_set_remote_candidates(agent.agent, agent.stream, COMPONENT, candidates);
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    if (added < 0) {
        reason = "candidates refused";
        return AgentError::FAILED;
    }
    agent.remote_description = std::move(*description);
    return AgentError::NONE;
}

void run_agent_thread(JuiceAgent* agent) {
    g_main_context_push_thread_default(agent->context);
    g_main_loop_run(agent->loop);
    g_main_context_pop_thread_default(agent->context);
}

// Runs on the agent's thread: releases the agent's TURN allocations, then ends
// the thread's loop; a deadline ends it if the relay does not answer.
gboolean start_close(gpointer data) {
    auto* agent = static_cast<JuiceAgent*>(data);
    nice_agent_close_async(
        agent->agent,
        [](GObject*, GAsyncResult*, gpointer closed) { g_main_loop_quit(static_cast<JuiceAgent*>(closed)->loop); },
        agent);
    GSource* deadline = g_timeout_source_new(CLOSE_DEADLINE_MS);
    g_source_set_callback(
        deadline,
        [](gpointer expired) -> gboolean {
            g_main_loop_quit(static_cast<JuiceAgent*>(expired)->loop);
            return G_SOURCE_REMOVE;
        },
        agent, nullptr);
    g_source_attach(deadline, agent->context);
    g_source_unref(deadline);
    return G_SOURCE_REMOVE;
}

// Frees an agent whose thread is not running.
void release_agent(JuiceAgent* agent) {
    if (agent->agent != nullptr) {
        g_signal_handlers_disconnect_by_data(agent->agent, agent);
        if (agent->stream != 0) {
            nice_agent_attach_recv(agent->agent, agent->stream, COMPONENT, agent->context, nullptr, nullptr);
        }
        g_object_unref(agent->agent);
    }
    // Sources that the agent left behind drop what they hold.
    g_main_context_push_thread_default(agent->context);
    while (g_main_context_iteration(agent->context, FALSE)) {
    }
    g_main_context_pop_thread_default(agent->context);
    g_main_loop_unref(agent->loop);
    g_main_context_unref(agent->context);
    delete agent;
}

} // namespace

struct JuiceManager::AgentConfig {
    struct Relay {
        std::string address;
        uint16_t port;
        std::string username;
        std::string password;
    };
    std::optional<std::string> stun_address;
    uint16_t stun_port = 0;
    std::vector<Relay> relays;
};

JuiceManager::JuiceManager(const ICEGatheringCompleteCallback& gathering_complete_callback,
                           const ICEStateChangedCallback& state_changed_callback,
                           const ICEMessageCallback& message_callback, JuiceAgentSettings settings)
    : ICEManager(gathering_complete_callback, state_changed_callback, message_callback),
      settings(std::move(settings)) {}

JuiceManager::~JuiceManager() { close_juice_sessions(); }

bool JuiceManager::static_init() { return static_juice_init(); }

bool JuiceManager::static_juice_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        nice_debug_disable(TRUE);
        const GLogFunc handler = [](const gchar* domain, GLogLevelFlags flags, const gchar* message, gpointer) {
            JuiceLogLevel level = JUICE_LOG_LEVEL_INFO;
            if (std::string_view(domain != nullptr ? domain : "").ends_with("-verbose")) {
                level = JUICE_LOG_LEVEL_VERBOSE;
            } else if ((flags & G_LOG_LEVEL_ERROR) != 0) {
                level = JUICE_LOG_LEVEL_FATAL;
            } else if ((flags & G_LOG_LEVEL_CRITICAL) != 0) {
                level = JUICE_LOG_LEVEL_ERROR;
            } else if ((flags & G_LOG_LEVEL_WARNING) != 0) {
                level = JUICE_LOG_LEVEL_WARN;
            } else if ((flags & G_LOG_LEVEL_DEBUG) != 0) {
                level = JUICE_LOG_LEVEL_DEBUG;
            }
            juice_logger(level, message != nullptr ? message : "");
        };
        for (const char* domain : {"libnice", "libnice-stun", "libnice-socket", "libnice-verbose", "libnice-pseudotcp",
                                   "libnice-pseudotcp-verbose"}) {
            g_log_set_handler(domain,
                              static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                              handler, nullptr);
        }
    });
    return true;
}

void JuiceManager::juice_logger(JuiceLogLevel level, const char* message) {
    switch (level) {
    case JUICE_LOG_LEVEL_VERBOSE:
    case JUICE_LOG_LEVEL_DEBUG:
    case JUICE_LOG_LEVEL_NONE:
        return;
    case JUICE_LOG_LEVEL_WARN:
        SPDLOG_WARN("{}", message);
        return;
    case JUICE_LOG_LEVEL_ERROR:
        SPDLOG_ERROR("{}", message);
        return;
    case JUICE_LOG_LEVEL_FATAL:
        SPDLOG_CRITICAL("{}", message);
        return;
    case JUICE_LOG_LEVEL_INFO:
    default:
        SPDLOG_INFO("{}", message);
        return;
    }
}

void JuiceManager::static_close() {}

JuiceManager::AgentConfig JuiceManager::create_juice_config(const ICEOptions& options) const {
    AgentConfig config;
    for (const auto& relay : options.turn_servers) {
        if (relay.host.empty() || relay.port == 0) {
            continue;
        }
        if (auto address = resolve_host(relay.host, "TURN relay")) {
            config.relays.push_back({std::move(*address), relay.port, relay.username, relay.password});
        }
    }
    if (!options.stun_server_host.empty() && options.stun_server_port != 0) {
        config.stun_address = resolve_host(options.stun_server_host, "STUN server");
        config.stun_port = options.stun_server_port;
    }
    // A relay on the STUN server's own address and port already reports the
    // server-reflexive address with its allocation, and libnice would not see
    // the separate STUN answer (gathering would wait for it until it times out).
    for (const auto& relay : config.relays) {
        if (config.stun_address && relay.address == *config.stun_address && relay.port == config.stun_port) {
            config.stun_address.reset();
        }
    }
    return config;
}

void JuiceManager::add_turn_servers(JuiceAgent* agent, const AgentConfig& config) {
    for (const auto& relay : config.relays) {
        nice_agent_set_relay_info(agent->agent, agent->stream, COMPONENT, relay.address.c_str(), relay.port,
                                  relay.username.c_str(), relay.password.c_str(), NICE_RELAY_TYPE_TURN_UDP);
    }
}

JuiceAgent* JuiceManager::create_agent(const AgentConfig& config) {
    auto* agent = new JuiceAgent();
    agent->manager = this;
    agent->context = g_main_context_new();
    agent->loop = g_main_loop_new(agent->context, FALSE);
    agent->agent = nice_agent_new_full(agent->context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    if (agent->agent == nullptr) {
        release_agent(agent);
        return nullptr;
    }
    g_object_set(agent->agent, "ice-udp", TRUE, "ice-tcp", FALSE, "controlling-mode", TRUE, "force-relay",
                 settings.relay_only ? TRUE : FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent->agent), "upnp") != nullptr) {
        g_object_set(agent->agent, "upnp", FALSE, nullptr);
    }
    if (config.stun_address) {
        g_object_set(agent->agent, "stun-server", config.stun_address->c_str(), "stun-server-port",
                     static_cast<guint>(config.stun_port), nullptr);
    }
    for (const auto& local : settings.local_addresses) {
        NiceAddress address;
        nice_address_init(&address);
        if (!nice_address_set_from_string(&address, local.c_str()) ||
            !nice_agent_add_local_address(agent->agent, &address)) {
            release_agent(agent);
            return nullptr;
        }
    }
    agent->stream = nice_agent_add_stream(agent->agent, COMPONENT);
    if (agent->stream == 0) {
        release_agent(agent);
        return nullptr;
    }
    add_turn_servers(agent, config);

    nice_agent_attach_recv(
        agent->agent, agent->stream, COMPONENT, agent->context,
        [](NiceAgent*, guint, guint, guint length, gchar* data, gpointer user) {
            juice_cb_recv(static_cast<JuiceAgent*>(user), data, length);
        },
        agent);
    using StateChanged = void (*)(NiceAgent*, guint, guint, guint, gpointer);
    const StateChanged state_changed = [](NiceAgent*, guint, guint, guint state, gpointer user) {
        juice_cb_state_changed(static_cast<JuiceAgent*>(user), state);
    };
    g_signal_connect(agent->agent, "component-state-changed", G_CALLBACK(state_changed), agent);
    using NewCandidate = void (*)(NiceAgent*, NiceCandidate*, gpointer);
    const NewCandidate new_candidate = [](NiceAgent*, NiceCandidate* candidate, gpointer user) {
        if (const auto converted = to_ice_candidate(*candidate)) {
            juice_cb_candidate(static_cast<JuiceAgent*>(user), format_ice_candidate(*converted));
        }
    };
    g_signal_connect(agent->agent, "new-candidate-full", G_CALLBACK(new_candidate), agent);
    using GatheringDone = void (*)(NiceAgent*, guint, gpointer);
    const GatheringDone gathering_done = [](NiceAgent*, guint, gpointer user) {
        juice_cb_gathering_done(static_cast<JuiceAgent*>(user));
    };
    g_signal_connect(agent->agent, "candidate-gathering-done", G_CALLBACK(gathering_done), agent);

    agent->thread = std::thread(run_agent_thread, agent);
    return agent;
}

void JuiceManager::destroy_agents(const std::vector<JuiceAgent*>& closing) {
    for (JuiceAgent* agent : closing) {
        wait_for_users(*agent);
    }
    // All agents release their relays at the same time.
    for (JuiceAgent* agent : closing) {
        // Always through the agent's loop, even when its thread has not
        // entered the loop yet.
        GSource* close = g_idle_source_new();
        g_source_set_callback(close, start_close, agent, nullptr);
        g_source_attach(close, agent->context);
        g_source_unref(close);
    }
    for (JuiceAgent* agent : closing) {
        agent->thread.join();
        release_agent(agent);
    }
}

ICEConnectionState JuiceManager::get_ice_connection_state(unsigned nice_state) {
    switch (nice_state) {
    case NICE_COMPONENT_STATE_GATHERING:
    case NICE_COMPONENT_STATE_CONNECTING:
    case NICE_COMPONENT_STATE_CONNECTED:
        return ICEConnectionState::CONNECTING;
    case NICE_COMPONENT_STATE_READY:
        return ICEConnectionState::CONNECTED;
    case NICE_COMPONENT_STATE_DISCONNECTED:
    case NICE_COMPONENT_STATE_FAILED:
    default:
        return ICEConnectionState::FAILED;
    }
}

std::unordered_map<JuiceAgent*, ICEPlayerModel>::iterator JuiceManager::find_player(int64_t player_id) {
    return std::find_if(agents.begin(), agents.end(),
                        [player_id](const auto& entry) { return entry.second.get_player_id() == player_id; });
}

std::unordered_map<JuiceAgent*, ICEPlayerModel>::const_iterator JuiceManager::find_player(int64_t player_id) const {
    return std::find_if(agents.begin(), agents.end(),
                        [player_id](const auto& entry) { return entry.second.get_player_id() == player_id; });
}

bool JuiceManager::create_stream(const ICEOptions& options) {
    const AgentConfig config = create_juice_config(options);
    JuiceAgent* agent = create_agent(config);
    if (agent == nullptr) {
        SPDLOG_CRITICAL("Failed to create Juice agent for communication to player {}", options.player_id);
        return false;
    }
    AgentUse use;
    {
        std::lock_guard<std::mutex> lock(agents_mutex);
        agents.erase(agent);
        agents.emplace(std::piecewise_construct, std::forward_as_tuple(agent),
                       std::forward_as_tuple(options.stream_id, options.player_id));
        use = AgentUse(agent);
        SPDLOG_INFO("Juice agent created for communication to player {}", options.player_id);
    }
    // Outside the lock: libnice reports the first events of the new agent from
    // inside this call, on this thread.
    if (!nice_agent_gather_candidates(agent->agent, agent->stream)) {
        SPDLOG_ERROR("Failed to gather ICE candidates for player {}. Error code: {}", options.player_id,
                     agent_error_name(AgentError::FAILED));
        return false;
    }
    SPDLOG_INFO("Gathering ICE candidates for player {}", options.player_id);
    return true;
}

void JuiceManager::stop() { close_juice_sessions(); }

void JuiceManager::close_juice_sessions() {
    std::vector<JuiceAgent*> closing;
    {
        std::lock_guard<std::mutex> lock(agents_mutex);
        if (agents.empty()) {
            return;
        }
        SPDLOG_WARN("Closing Juice session...");
        for (const auto& [agent, record] : agents) {
            SPDLOG_WARN("Destroying communication to player {}", record.get_player_id());
            closing.push_back(agent);
        }
        agents.clear();
    }
    destroy_agents(closing);
    SPDLOG_WARN("All Juice sessions closed");
}

std::optional<std::string> JuiceManager::get_ice_sdp_string(int64_t player_id) const {
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = find_player(player_id);
    if (found == agents.end()) {
        SPDLOG_WARN("Failed to get ICE SDP for player {} as the player is not found", player_id);
        return std::nullopt;
    }
    if (!found->second.is_ice_candidate_gathering_complete()) {
        SPDLOG_WARN("ICE candidate gathering is not yet complete for player {}", player_id);
        return std::nullopt;
    }
    if (found->second.get_ice_sdp().empty()) {
        SPDLOG_WARN("ICE SDP is empty for player {}", player_id);
        return std::nullopt;
    }
    return found->second.get_ice_sdp();
}

std::optional<int64_t> JuiceManager::get_stream_id(int64_t player_id) const {
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = find_player(player_id);
    if (found == agents.end()) {
        return std::nullopt;
    }
    return found->second.get_stream_id();
}

bool JuiceManager::connect_ice_player(int64_t player_id, const char* remote_sdp) {
    JuiceAgent* agent = nullptr;
    AgentUse use;
    {
        std::lock_guard<std::mutex> lock(agents_mutex);
        const auto found = find_player(player_id);
        if (found == agents.end()) {
            SPDLOG_ERROR("Failed to find player id {} when setting the SDP", player_id);
            return false;
        }
        agent = found->first;
        use = AgentUse(agent);
    }
    const std::string_view sdp = remote_sdp != nullptr ? remote_sdp : "";
    std::string reason;
    const AgentError error = set_remote_description(*agent, sdp, reason);
    if (error != AgentError::NONE) {
        SPDLOG_ERROR("Failed to set remote SDP for player {} (using SDP '{}'). Error: {} ({})", player_id,
                     redact_ice_description(sdp), agent_error_name(error), reason);
        return false;
    }
    SPDLOG_INFO("Remote SDP set for player {}. SDP: {}", player_id, redact_ice_description(sdp));
    return true;
}

bool JuiceManager::broadcast(const std::pair<const uint8_t*, uint32_t>& message) {
    struct Target {
        JuiceAgent* agent;
        int64_t player_id;
    };
    // Reused by every broadcast of this thread, so that a send allocates nothing.
    thread_local std::vector<Target> targets;
    thread_local std::vector<AgentUse> uses;
    const auto [data, length] = message;
    {
        std::lock_guard<std::mutex> lock(agents_mutex);
        if (agents.empty()) {
            if (const auto occurrences = no_agents_log.add()) {
                SPDLOG_ERROR("No Juice agents found to broadcast a message of length {}{}", length,
                             since_last_report(*occurrences));
            }
            return false;
        }
        for (const auto& [agent, record] : agents) {
            targets.push_back({agent, record.get_player_id()});
            uses.emplace_back(agent);
        }
    }
    size_t failures = 0;
    for (const Target& target : targets) {
        const gint sent = nice_agent_send(target.agent->agent, target.agent->stream, COMPONENT, length,
                                          reinterpret_cast<const gchar*>(data));
        if (sent == static_cast<gint>(length)) {
            continue;
        }
        ++failures;
        if (const auto occurrences = target.agent->send_failures.add()) {
            SPDLOG_ERROR("Failed to send message of length {} to player {}. Error: {}{}", length, target.player_id,
                         agent_error_name(AgentError::FAILED), since_last_report(*occurrences));
        }
    }
    const size_t sent_to = targets.size() - failures;
    uses.clear();
    targets.clear();
    if (sent_to == 0) {
        if (const auto occurrences = all_failed_log.add()) {
            SPDLOG_ERROR("No Juice agents found to broadcast a message of length {}{}", length,
                         since_last_report(*occurrences));
        }
        return false;
    }
    if (failures > 0) {
        if (const auto occurrences = some_failed_log.add()) {
            SPDLOG_ERROR("Failed to broadcast a message of length {} to at least one person{}", length,
                         since_last_report(*occurrences));
        }
        return false;
    }
    return true;
}

bool JuiceManager::disconnect_player(int64_t player_id) {
    JuiceAgent* agent = nullptr;
    {
        std::lock_guard<std::mutex> lock(agents_mutex);
        const auto found = find_player(player_id);
        if (found == agents.end()) {
            return false;
        }
        SPDLOG_WARN("Destroying Juice agent that handles player id {}", player_id);
        agent = found->first;
        agents.erase(found);
    }
    destroy_agents({agent});
    return true;
}

void JuiceManager::change_callbacks(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(agents_mutex);
    change();
}

void JuiceManager::juice_cb_state_changed(JuiceAgent* agent, unsigned nice_state) {
    agent->manager->on_juice_state_changed(agent, nice_state);
}

void JuiceManager::juice_cb_candidate(JuiceAgent* agent, const std::string& candidate_line) {
    agent->manager->on_juice_candidate(agent, candidate_line);
}

void JuiceManager::juice_cb_gathering_done(JuiceAgent* agent) { agent->manager->on_juice_gathering_done(agent); }

void JuiceManager::juice_cb_recv(JuiceAgent* agent, const char* data, size_t size) {
    agent->manager->on_juice_recv(agent, std::string_view(data, size));
}

void JuiceManager::on_juice_state_changed(JuiceAgent* agent, unsigned nice_state) {
    const char* state_name = nice_component_state_to_string(static_cast<NiceComponentState>(nice_state));
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = agents.find(agent);
    if (found == agents.end()) {
        SPDLOG_ERROR("ICE state changed from an unknown agent. State: {}", state_name);
        return;
    }
    const ICEConnectionState state = get_ice_connection_state(nice_state);
    SPDLOG_INFO("Juice Agent for player {} changed state to {} ({})", found->second.get_player_id(),
                ice_connection_state_name(state), state_name);
    on_candidate_state_changed(found->second.get_player_id(), found->second.get_stream_id(), state);
}

void JuiceManager::on_juice_candidate(JuiceAgent* agent, const std::string& candidate_line) {
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = agents.find(agent);
    if (found == agents.end()) {
        SPDLOG_ERROR("ICE candidate discovered from an unknown agent. SDP: {}", candidate_line);
        return;
    }
    SPDLOG_INFO("Juice Agent for player {} and request id {} discovered a candidate. SDP: {}",
                found->second.get_player_id(), found->second.get_stream_id(), candidate_line);
}

void JuiceManager::on_juice_gathering_done(JuiceAgent* agent) {
    // Read before the lock is taken: no libnice call under agents_mutex. The
    // remote side's gathering needs no declaration: its whole description,
    // candidates included, arrives at once.
    std::optional<std::string> description = read_local_description(*agent);
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = agents.find(agent);
    if (found == agents.end()) {
        SPDLOG_WARN("ICE gathering done from an unknown agent");
        on_candidate_gathering_complete(0, 0, false);
        return;
    }
    ICEPlayerModel& record = found->second;
    const bool success = description.has_value();
    if (success) {
        SPDLOG_INFO("Juice Agent for player {} has finished gathering candidates. SDP: {}", record.get_player_id(),
                    redact_ice_description(*description));
        record.set_ice_sdp(std::move(*description));
    } else {
        SPDLOG_ERROR("Juice Agent for player {} failed to get the local SDP. Error: {}", record.get_player_id(),
                     agent_error_name(AgentError::FAILED));
    }
    record.set_is_ice_candidate_gathering_complete(true);
    on_candidate_gathering_complete(record.get_player_id(), record.get_stream_id(), success);
}

void JuiceManager::on_juice_recv(JuiceAgent* agent, std::string_view message) {
    std::lock_guard<std::mutex> lock(agents_mutex);
    const auto found = agents.find(agent);
    if (found == agents.end()) {
        SPDLOG_WARN("Received a message of length {} from an unknown agent", message.size());
        return;
    }
    try {
        on_message(found->second.get_player_id(), found->second.get_stream_id(), message);
    } catch (const std::exception& exception) {
        SPDLOG_ERROR("Dropped a message of length {} from player {}: {}", message.size(),
                     found->second.get_player_id(), exception.what());
    }
}
