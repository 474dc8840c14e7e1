#include "multiplayer/juice/nice_agent.hpp"

#include "util/thread_util.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <nice/agent.h>
#include <spdlog/spdlog.h>

#include <array>
#include <utility>

namespace ice {

namespace {

constexpr guint COMPONENT = 1;
// How long closing an agent waits for its TURN allocations to be released.
constexpr guint CLOSE_DEADLINE_MS = 3000;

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

} // namespace

struct NiceAgent::Config {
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

std::string_view NiceAgent::error_name(Error error) {
    switch (error) {
    case Error::NONE:
        return "NONE";
    case Error::INVALID:
        return "INVALID";
    case Error::FAILED:
        return "FAILED";
    case Error::NOT_AVAILABLE:
        return "NOT_AVAILABLE";
    }
    return "";
}

NiceAgent::Use::Use(NiceAgent* agent) : agent(agent) { agent->users.fetch_add(1); }

NiceAgent::Use::Use(Use&& other) noexcept : agent(std::exchange(other.agent, nullptr)) {}

NiceAgent::Use& NiceAgent::Use::operator=(Use&& other) noexcept {
    release();
    agent = std::exchange(other.agent, nullptr);
    return *this;
}

void NiceAgent::Use::release() {
    if (agent != nullptr) {
        // Under the mutex: the closing thread frees the agent as soon as it
        // sees 0, which it can only once this lock is released.
        std::lock_guard<std::mutex> lock(agent->users_mutex);
        if (agent->users.fetch_sub(1) == 1) {
            agent->users_gone.notify_all();
        }
    }
    agent = nullptr;
}

NiceAgent::NiceAgent(int64_t player_id, Handlers handlers) : player_id(player_id), handlers(std::move(handlers)) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
}

// The thread is not running.
NiceAgent::~NiceAgent() {
    if (nice != nullptr) {
        g_signal_handlers_disconnect_by_data(nice, this);
        if (stream != 0) {
            nice_agent_attach_recv(nice, stream, COMPONENT, context, nullptr, nullptr);
        }
        g_object_unref(nice);
    }
    // Sources that the agent left behind drop what they hold.
    g_main_context_push_thread_default(context);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

NiceAgent* NiceAgent::open(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers) {
    Config config;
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
    auto* agent = new NiceAgent(options.player_id, std::move(handlers));
    if (!agent->set_up(config, settings)) {
        delete agent;
        return nullptr;
    }
    agent->thread = std::thread([agent] { agent->run(); });
    return agent;
}

bool NiceAgent::set_up(const Config& config, const JuiceAgentSettings& settings) {
    nice = nice_agent_new_full(context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    if (nice == nullptr) {
        return false;
    }
    g_object_set(nice, "ice-udp", TRUE, "ice-tcp", FALSE, "controlling-mode", TRUE, "force-relay",
                 settings.relay_only ? TRUE : FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(nice), "upnp") != nullptr) {
        g_object_set(nice, "upnp", FALSE, nullptr);
    }
    if (config.stun_address) {
        g_object_set(nice, "stun-server", config.stun_address->c_str(), "stun-server-port",
                     static_cast<guint>(config.stun_port), nullptr);
    }
    for (const auto& local : settings.local_addresses) {
        NiceAddress address;
        nice_address_init(&address);
        if (!nice_address_set_from_string(&address, local.c_str()) || !nice_agent_add_local_address(nice, &address)) {
            return false;
        }
    }
    stream = nice_agent_add_stream(nice, COMPONENT);
    if (stream == 0) {
        return false;
    }
    for (const auto& relay : config.relays) {
        nice_agent_set_relay_info(nice, stream, COMPONENT, relay.address.c_str(), relay.port, relay.username.c_str(),
                                  relay.password.c_str(), NICE_RELAY_TYPE_TURN_UDP);
    }

    nice_agent_attach_recv(
        nice, stream, COMPONENT, context,
        [](::NiceAgent*, guint, guint, guint length, gchar* data, gpointer user) {
            auto* agent = static_cast<NiceAgent*>(user);
            agent->handlers.received(*agent, std::string_view(data, length));
        },
        this);
    using StateChanged = void (*)(::NiceAgent*, guint, guint, guint, gpointer);
    const StateChanged state_changed = [](::NiceAgent*, guint, guint, guint state, gpointer user) {
        auto* agent = static_cast<NiceAgent*>(user);
        agent->handlers.state_changed(*agent, state);
    };
    g_signal_connect(nice, "component-state-changed", G_CALLBACK(state_changed), this);
    using NewCandidate = void (*)(::NiceAgent*, NiceCandidate*, gpointer);
    const NewCandidate new_candidate = [](::NiceAgent*, NiceCandidate* candidate, gpointer user) {
        if (const auto converted = to_ice_candidate(*candidate)) {
            auto* agent = static_cast<NiceAgent*>(user);
            agent->handlers.candidate(*agent, format_ice_candidate(*converted));
        }
    };
    g_signal_connect(nice, "new-candidate-full", G_CALLBACK(new_candidate), this);
    using GatheringDone = void (*)(::NiceAgent*, guint, gpointer);
    const GatheringDone gathering_done = [](::NiceAgent*, guint, gpointer user) {
        auto* agent = static_cast<NiceAgent*>(user);
        agent->handlers.gathering_done(*agent);
    };
    g_signal_connect(nice, "candidate-gathering-done", G_CALLBACK(gathering_done), this);
    return true;
}

void NiceAgent::run() {
    ThreadUtil::set_current_thread_name("ice-" + std::to_string(player_id));
    g_main_context_push_thread_default(context);
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
}

bool NiceAgent::gather() { return nice_agent_gather_candidates(nice, stream) != FALSE; }

void NiceAgent::wait_for_users() {
    std::unique_lock<std::mutex> lock(users_mutex);
    users_gone.wait(lock, [this] { return users.load() == 0; });
}

void NiceAgent::close(const std::vector<NiceAgent*>& agents) {
    for (NiceAgent* agent : agents) {
        agent->wait_for_users();
    }
    // All agents release their relays at the same time.
    for (NiceAgent* agent : agents) {
        // Always through the agent's loop, even when its thread has not
        // entered the loop yet: releases the TURN allocations, then ends the
        // loop; a deadline ends it if the relay does not answer.
        GSource* close = g_idle_source_new();
        g_source_set_callback(
            close,
            [](gpointer data) -> gboolean {
                auto* closing = static_cast<NiceAgent*>(data);
                nice_agent_close_async(
                    closing->nice,
                    [](GObject*, GAsyncResult*, gpointer closed) {
                        g_main_loop_quit(static_cast<NiceAgent*>(closed)->loop);
                    },
                    closing);
                GSource* deadline = g_timeout_source_new(CLOSE_DEADLINE_MS);
                g_source_set_callback(
                    deadline,
                    [](gpointer expired) -> gboolean {
                        g_main_loop_quit(static_cast<NiceAgent*>(expired)->loop);
                        return G_SOURCE_REMOVE;
                    },
                    closing, nullptr);
                g_source_attach(deadline, closing->context);
                g_source_unref(deadline);
                return G_SOURCE_REMOVE;
            },
            agent, nullptr);
        g_source_attach(close, agent->context);
        g_source_unref(close);
    }
    for (NiceAgent* agent : agents) {
        agent->thread.join();
        delete agent;
    }
}

bool NiceAgent::send(const uint8_t* data, uint32_t length) {
    const gint sent = nice_agent_send(nice, stream, COMPONENT, length, reinterpret_cast<const gchar*>(data));
    return sent == static_cast<gint>(length);
}

std::optional<std::string> NiceAgent::read_local_description() const {
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    if (!nice_agent_get_local_credentials(nice, stream, &ufrag, &pwd)) {
        return std::nullopt;
    }
    IceSessionDescription description;
    description.ice_ufrag = ufrag;
    description.ice_pwd = pwd;
    g_free(ufrag);
    g_free(pwd);
    GSList* candidates = nice_agent_get_local_candidates(nice, stream, COMPONENT);
    for (GSList* item = candidates; item != nullptr; item = item->next) {
        if (auto candidate = to_ice_candidate(*static_cast<const NiceCandidate*>(item->data))) {
            description.candidates.push_back(std::move(*candidate));
        }
    }
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    description.end_of_candidates = true;
    return format_ice_description(description);
}

NiceAgent::Error NiceAgent::set_remote_description(std::string_view sdp, std::string& reason) {
    auto description = parse_ice_description(sdp, &reason);
    if (!description) {
        return Error::INVALID;
    }
    std::lock_guard<std::mutex> lock(remote_mutex);
    if (remote_description) {
        if (*remote_description == *description) {
            return Error::NONE;
        }
        reason = "a different remote description is already set";
        return Error::FAILED;
    }
    if (!nice_agent_set_remote_credentials(nice, stream, description->ice_ufrag.c_str(),
                                           description->ice_pwd.c_str())) {
        reason = "credentials refused";
        return Error::FAILED;
    }
    GSList* candidates = nullptr;
    for (const auto& candidate : description->candidates) {
        if (NiceCandidate* converted = to_nice_candidate(candidate, stream)) {
            candidates = g_slist_prepend(candidates, converted);
        }
    }
    candidates = g_slist_reverse(candidates);
    const int added = candidates == nullptr ? 0 : nice_agent_set_remote_candidates(nice, stream, COMPONENT, candidates);
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    if (added < 0) {
        reason = "candidates refused";
        return Error::FAILED;
    }
    remote_description = std::move(*description);
    return Error::NONE;
}

} // namespace ice
