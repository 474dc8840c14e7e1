/*
 * Wraps a libnice ICE agent that runs on its own GLib main context, with one UDP component in one
 * stream, and turns its candidates, state changes and received data into calls on the given
 * handlers. `open` builds the agent and its stream. `start` counts it in the shared census and
 * runs `run` on a detached thread, which gathers candidates and spins the loop. Handlers are
 * called under delivery_mutex, and only while `closed` is false. `close` sets `closed` and posts
 * the shutdown to the loop; once the loop ends, the thread waits for every Use to be released,
 * deletes the agent and removes it from the census.
 */
#include "multiplayer/juice/nice_agent.hpp"

#include "util/hop_trace.hpp"
#include "util/loggable_text.hpp"
#include "util/thread_util.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <nice/agent.h>
#include <nice/interfaces.h>
#include <sys/socket.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

namespace ice {

namespace {

// Component id of the single component; it is also passed to nice_agent_add_stream as the number
// of components, so the stream has exactly this one.
constexpr guint COMPONENT = 1;
// How long closing an agent waits for its TURN allocations to be released.
constexpr guint CLOSE_DEADLINE_MS = 3000;

// Resolves a host name to a numeric address, IPv4 preferred, with the system
// resolver. libnice takes numeric addresses only.
std::optional<std::string> system_resolve(const std::string& host) {
    // AF_UNSPEC asks for both families; SOCK_DGRAM keeps the result to one entry per address
    // instead of one per socket type.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (error != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Falls back to the first entry, e.g. an IPv6 address, when the loop below finds no IPv4
    // entry.
    const addrinfo* chosen = found;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
    }
    // INET6_ADDRSTRLEN is large enough for the text form of either family.
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* address =
        chosen->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
    const bool converted = inet_ntop(chosen->ai_family, address, text.data(), text.size()) != nullptr;
    // Freed only after inet_ntop, because `address` points into this list.
    freeaddrinfo(found);
    if (!converted) {
        return std::nullopt;
    }
    return std::string(text.data());
}

// True only for IPv6 addresses in fe80::/10.
bool is_link_local(const NiceAddress& address) {
    if (nice_address_ip_version(&address) != 6) {
        return false;
    }
    // fe80::/10
    const auto* bytes = address.s.ip6.sin6_addr.s6_addr;
    // The first 10 bits: byte 0 is 0xFE and the top two bits of byte 1 are 10, so fe80 and febf
    // match while fec0 (0xC0 & 0xC0 = 0xC0) does not.
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

// A local candidate in the description's form; empty for candidates a peer
// cannot use through this description (not UDP, other types).
std::optional<IceCandidate> to_ice_candidate(const NiceCandidate& candidate) {
    // TCP candidates, other components and IPv6 link-local addresses are dropped before the type
    // is looked at.
    if (candidate.transport != NICE_CANDIDATE_TRANSPORT_UDP || candidate.component_id != COMPONENT ||
        is_link_local(candidate.addr)) {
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
    // Peer-reflexive and any other type are dropped.
    default:
        return std::nullopt;
    }
    std::array<gchar, NICE_ADDRESS_STRING_LEN> address{};
    // The address text carries no port; the port is copied separately below.
    nice_address_to_string(&candidate.addr, address.data());
    result.foundation = candidate.foundation;
    result.component = candidate.component_id;
    result.priority = candidate.priority;
    result.address = address.data();
    result.port = static_cast<uint16_t>(nice_address_get_port(&candidate.addr));
    return result;
}

// The reverse of to_ice_candidate for a remote candidate: any type other than server-reflexive or
// relayed becomes host. Returns a candidate the caller frees with nice_candidate_free, or null
// when the address string does not parse.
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
    // g_strlcpy truncates a longer foundation to the field's size and keeps it terminated.
    g_strlcpy(result->foundation, candidate.foundation.c_str(), NICE_CANDIDATE_MAX_FOUNDATION);
    if (!nice_address_set_from_string(&result->addr, candidate.address.c_str())) {
        nice_candidate_free(result);
        return nullptr;
    }
    nice_address_set_port(&result->addr, candidate.port);
    return result;
}

// The candidate type as ICE names it in descriptions and statistics.
std::string_view candidate_type_name(NiceCandidateType type) {
    switch (type) {
    case NICE_CANDIDATE_TYPE_HOST:
        return "host";
    case NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE:
        return "srflx";
    case NICE_CANDIDATE_TYPE_PEER_REFLEXIVE:
        return "prflx";
    case NICE_CANDIDATE_TYPE_RELAYED:
        return "relay";
    }
    // Reached for a value outside the four named types.
    return "unknown";
}

} // namespace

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
    // Empty for a value outside the four enumerators.
    return "";
}

// Returns once every started agent has finished `run`, which decrements `running` and notifies
// `emptied` after deleting itself.
void NiceAgent::Census::wait_until_empty() {
    std::unique_lock<std::mutex> lock(mutex);
    emptied.wait(lock, [this] { return running == 0; });
}

size_t NiceAgent::Census::count() {
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

// A holder that keeps the agent from being freed: `run` waits for users to reach 0 before deleting
// it.
NiceAgent::Use::Use(NiceAgent* agent) : agent(agent) { agent->users.fetch_add(1); }

// The moved-from Use holds nothing, so only one of the two gives the count back.
NiceAgent::Use::Use(Use&& other) noexcept : agent(std::exchange(other.agent, nullptr)) {}

NiceAgent::Use& NiceAgent::Use::operator=(Use&& other) noexcept {
    // Gives back whatever this Use held before taking over the other's.
    release();
    agent = std::exchange(other.agent, nullptr);
    return *this;
}

void NiceAgent::Use::release() {
    if (agent != nullptr) {
        // Under the mutex: the agent's thread frees the agent as soon as it
        // sees 0, which it can only once this lock is released.
        std::lock_guard<std::mutex> lock(agent->users_mutex);
        // fetch_sub returns the previous value, so 1 means this was the last user.
        if (agent->users.fetch_sub(1) == 1) {
            agent->users_gone.notify_all();
        }
    }
    // Cleared so that a second release does nothing.
    agent = nullptr;
}

NiceAgent::NiceAgent(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers,
                     std::shared_ptr<Census> census)
    : player_id(options.player_id),
      options(options),
      settings(settings),
      handlers(std::move(handlers)),
      census(std::move(census)) {
    // Each agent has a private context; libnice's sources and callbacks run on whichever thread
    // iterates it.
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
}

// The agent's thread is not running the loop.
NiceAgent::~NiceAgent() {
    // Null when set_up failed before libnice made an agent.
    if (nice != nullptr) {
        // Disconnects every signal handler connected with `this` as data, so none of them can
        // reach the freed agent.
        g_signal_handlers_disconnect_by_data(nice, this);
        if (stream != 0) {
            // A null callback detaches the receive callback that holds `this`.
            nice_agent_attach_recv(nice, stream, COMPONENT, context, nullptr, nullptr);
        }
        g_object_unref(nice);
    }
    // Sources that the agent left behind drop what they hold.
    g_main_context_push_thread_default(context);
    // FALSE means no blocking: the loop stops at the first iteration that dispatches nothing.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

// Returns null, with the agent already deleted, when the libnice agent or its stream cannot be
// made; otherwise the caller ends it with `close`, after `start` or without it.
NiceAgent* NiceAgent::open(const ICEOptions& options, const JuiceAgentSettings& settings, Handlers handlers,
                           std::shared_ptr<Census> census) {
    auto* agent = new NiceAgent(options, settings, std::move(handlers), std::move(census));
    if (!agent->set_up()) {
        delete agent;
        return nullptr;
    }
    return agent;
}

void NiceAgent::start() {
    // `close` reads this to choose between freeing the agent at once and shutting down through the
    // loop.
    started = true;
    {
        std::lock_guard<std::mutex> lock(census->mutex);
        // Counted before the thread exists, so a wait_until_empty from here on waits for this
        // agent too.
        ++census->running;
    }
    // Detached: the thread deletes the agent itself when `run` ends.
    std::thread([this] { run(); }).detach();
}

bool NiceAgent::set_up() {
    nice = nice_agent_new_full(context, NICE_COMPATIBILITY_RFC5245, NICE_AGENT_OPTION_CONSENT_FRESHNESS);
    if (nice == nullptr) {
        return false;
    }
    const bool relay_only = settings.relay_only || options.relay_only;
    // This side is always controlling; force-relay keeps only relayed candidates when either
    // setting asks for relay only.
    g_object_set(nice, "ice-udp", TRUE, "ice-tcp", FALSE, "controlling-mode", TRUE, "force-relay",
                 relay_only ? TRUE : FALSE, nullptr);
    // Set only when this libnice build has the property.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(nice), "upnp") != nullptr) {
        g_object_set(nice, "upnp", FALSE, nullptr);
    }
    stream = nice_agent_add_stream(nice, COMPONENT);
    // 0 is nice_agent_add_stream's failure value.
    if (stream == 0) {
        return false;
    }
    // Received data reaches `handlers.received` on the thread that runs the loop, and is dropped
    // once the agent is closed.
    nice_agent_attach_recv(
        nice, stream, COMPONENT, context,
        [](::NiceAgent*, guint, guint, guint length, gchar* data, gpointer user) {
            BRONDAVEL_HOP(ICE_CALLBACK);
            auto* agent = static_cast<NiceAgent*>(user);
            std::lock_guard<std::mutex> lock(agent->delivery_mutex);
            if (!agent->closed) {
                agent->handlers.received(*agent, std::string_view(data, length));
            }
        },
        this);
    using StateChanged = void (*)(::NiceAgent*, guint, guint, guint, gpointer);
    // Captureless lambdas convert to plain function pointers, which G_CALLBACK can take; the agent
    // travels as user data.
    const StateChanged state_changed = [](::NiceAgent*, guint, guint, guint state, gpointer user) {
        static_cast<NiceAgent*>(user)->on_state_changed(state);
    };
    g_signal_connect(nice, "component-state-changed", G_CALLBACK(state_changed), this);
    using NewCandidate = void (*)(::NiceAgent*, NiceCandidate*, gpointer);
    const NewCandidate new_candidate = [](::NiceAgent*, NiceCandidate* candidate, gpointer user) {
        // Candidates that to_ice_candidate drops are never reported.
        if (const auto converted = to_ice_candidate(*candidate)) {
            auto* agent = static_cast<NiceAgent*>(user);
            std::lock_guard<std::mutex> lock(agent->delivery_mutex);
            if (!agent->closed) {
                agent->handlers.candidate(*agent, format_ice_candidate(*converted));
            }
        }
    };
    g_signal_connect(nice, "new-candidate-full", G_CALLBACK(new_candidate), this);
    using GatheringDone = void (*)(::NiceAgent*, guint, gpointer);
    const GatheringDone gathering_done = [](::NiceAgent*, guint, gpointer user) {
        static_cast<NiceAgent*>(user)->on_gathering_done();
    };
    g_signal_connect(nice, "candidate-gathering-done", G_CALLBACK(gathering_done), this);
    return true;
}

void NiceAgent::run() {
    // Named after the player so that the threads of several agents can be told apart.
    ThreadUtil::set_current_thread_name("ice-" + std::to_string(player_id));
    g_main_context_push_thread_default(context);
    // Called after the context became this thread's default, so the sources libnice creates while
    // gathering belong to this loop.
    begin_gathering();
    // Until the close that `close` hands to the loop has finished.
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(context);
    // The lock orders this thread after everything `close` did.
    is_closed();
    // Holders of a Use may still be calling into the agent, so it is not freed before they are
    // done.
    wait_for_users();
    // Copied first: `delete this` destroys the member, and the census is still needed afterwards.
    const std::shared_ptr<Census> counted = census;
    delete this;
    {
        std::lock_guard<std::mutex> lock(counted->mutex);
        // Decremented after the delete, so wait_until_empty returning means the agent is already
        // gone.
        --counted->running;
    }
    counted->emptied.notify_all();
}

bool NiceAgent::is_closed() {
    std::lock_guard<std::mutex> lock(delivery_mutex);
    return closed;
}

void NiceAgent::begin_gathering() {
    // Checked before and after configure_servers, which resolves host names and can take a while,
    // so a close in between stops the setup.
    if (is_closed()) {
        return;
    }
    configure_servers();
    if (is_closed()) {
        return;
    }
    add_local_addresses();
    // On failure the handler gets nullopt in place of a description.
    if (!nice_agent_gather_candidates(nice, stream)) {
        SPDLOG_ERROR("Failed to gather ICE candidates for player {}. Error code: {}", player_id,
                     error_name(Error::FAILED));
        std::lock_guard<std::mutex> lock(delivery_mutex);
        if (!closed) {
            handlers.gathering_done(*this, std::nullopt);
        }
        return;
    }
    // Called after gathering starts, when the stream's sockets exist.
    enlarge_socket_buffers();
}

void NiceAgent::configure_servers() {
    // settings.resolve_host, when set, replaces the system resolver for both TURN and STUN hosts.
    const auto resolve = [this](const std::string& host) {
        return settings.resolve_host ? settings.resolve_host(host) : system_resolve(host);
    };
    struct Relay {
        std::string address;
        uint16_t port;
    };
    // Resolved addresses of the relays actually configured, compared with the STUN server below.
    std::vector<Relay> relays;
    for (size_t i = 0; i < options.turn_servers.size(); ++i) {
        const auto& relay = options.turn_servers[i];
        // Relays are numbered from 1 in the logs.
        const std::string entry = loggable_text(fmt::format("{}:{}", relay.host, relay.port), 256);
        std::optional<std::string> address;
        if (relay.host.empty()) {
            SPDLOG_WARN("TURN relay {} ({}) for player {} skipped: no host", i + 1, entry, player_id);
        } else if (relay.port == 0) {
            SPDLOG_WARN("TURN relay {} ({}) for player {} skipped: port 0", i + 1, entry, player_id);
        } else if (!(address = resolve(relay.host))) {
            SPDLOG_WARN("TURN relay {} ({}) for player {} skipped: the host does not resolve", i + 1, entry, player_id);
        } else {
            // Each usable relay is added as TURN over UDP with its own credentials.
            nice_agent_set_relay_info(nice, stream, COMPONENT, address->c_str(), relay.port, relay.username.c_str(),
                                      relay.password.c_str(), NICE_RELAY_TYPE_TURN_UDP);
            relays.push_back({std::move(*address), relay.port});
        }
    }
    // Without both host and port no STUN server is set.
    if (options.stun_server_host.empty() || options.stun_server_port == 0) {
        return;
    }
    const auto stun_address = resolve(options.stun_server_host);
    if (!stun_address) {
        SPDLOG_WARN("Failed to resolve the STUN server host {}", loggable_text(options.stun_server_host, 256));
        return;
    }
    // A relay on the STUN server's own address and port already reports the
    // server-reflexive address with its allocation, and libnice would not see
    // the separate STUN answer (gathering would wait for it until it times out).
    for (const auto& relay : relays) {
        // Compares resolved addresses, so two host names for the same address and port count as
        // the same server.
        if (relay.address == *stun_address && relay.port == options.stun_server_port) {
            return;
        }
    }
    g_object_set(nice, "stun-server", stun_address->c_str(), "stun-server-port",
                 static_cast<guint>(options.stun_server_port), nullptr);
}

void NiceAgent::add_local_addresses() {
    // Addresses from the settings replace discovery; the machine's interface addresses are used
    // only when none are given.
    std::vector<std::string> chosen = settings.local_addresses;
    if (chosen.empty()) {
        // FALSE leaves loopback addresses out.
        GList* found = nice_interfaces_get_local_ips(FALSE);
        for (GList* item = found; item != nullptr; item = item->next) {
            chosen.emplace_back(static_cast<const char*>(item->data));
        }
        // Frees the list and each string in it after they were copied.
        g_list_free_full(found, g_free);
    }
    for (const auto& local : chosen) {
        NiceAddress address;
        nice_address_init(&address);
        // Entries that do not parse as addresses, and IPv6 link-local ones, are skipped without a
        // log.
        if (!nice_address_set_from_string(&address, local.c_str()) || is_link_local(address)) {
            continue;
        }
        if (!nice_agent_add_local_address(nice, &address)) {
            SPDLOG_WARN("ICE agent for player {} cannot use the local address {}", player_id, local);
        }
    }
}

void NiceAgent::enlarge_socket_buffers() {
    // Logged once per process: every socket meets the same cap.
    static std::atomic<bool> cap_logged{false};
    GPtrArray* sockets = nice_agent_get_sockets(nice, stream, COMPONENT);
    // Null when the component has no sockets.
    if (sockets == nullptr) {
        return;
    }
    for (guint i = 0; i < sockets->len; ++i) {
        const int fd = g_socket_get_fd(static_cast<GSocket*>(g_ptr_array_index(sockets, i)));
        for (const int option : {SO_RCVBUF, SO_SNDBUF}) {
            const int wanted = SOCKET_BUFFER_BYTES;
            // The result is not checked; the read-back below shows what the system granted.
            setsockopt(fd, SOL_SOCKET, option, &wanted, sizeof(wanted));
            int granted = 0;
            socklen_t length = sizeof(granted);
            // Linux reports twice the size asked for, the other half being its
            // bookkeeping.
            if (getsockopt(fd, SOL_SOCKET, option, &granted, &length) == 0 && granted < wanted &&
                !cap_logged.exchange(true)) {
                SPDLOG_WARN("The system caps UDP socket buffers at {} bytes; ICE agents asked for {}", granted, wanted);
            }
        }
    }
    // The array is this method's to release.
    g_ptr_array_unref(sockets);
}

void NiceAgent::on_state_changed(unsigned nice_state) {
    const auto state = static_cast<NiceComponentState>(nice_state);
    // Read before the lock: libnice calls only outside delivery_mutex. This
    // runs on the agent's thread or under a Use, so the agent is alive.
    const std::optional<SelectedPairTypes> pair =
        state == NICE_COMPONENT_STATE_READY ? read_selected_pair_types() : std::nullopt;
    std::lock_guard<std::mutex> lock(delivery_mutex);
    if (closed) {
        return;
    }
    // Once the link is up, the states listed below keep it up and are not reported; any other
    // state takes it down and is passed on.
    if (link_up) {
        // libnice goes back to "connected" while it checks pairs that new
        // remote candidates or a peer's checks from a new address bring, and
        // to "ready" once they are done: the nominated pair carries the link
        // all along.
        if (state == NICE_COMPONENT_STATE_GATHERING || state == NICE_COMPONENT_STATE_CONNECTING ||
            state == NICE_COMPONENT_STATE_CONNECTED || state == NICE_COMPONENT_STATE_READY) {
            SPDLOG_INFO("ICE agent for player {} checks candidate pairs ({}); its link stays up", player_id,
                        nice_component_state_to_string(state));
            return;
        }
        link_up = false;
    } else if (state == NICE_COMPONENT_STATE_READY) {
        link_up = true;
        // The kinds of path only: no address, credential or description.
        SPDLOG_INFO("ICE link to player {} is up: local {} candidate, remote {} candidate", player_id,
                    pair ? pair->local : "unknown", pair ? pair->remote : "unknown");
    }
    // Reached for every state except the ones swallowed while the link stays up.
    handlers.state_changed(*this, nice_state);
}

std::optional<NiceAgent::SelectedPairTypes> NiceAgent::read_selected_pair_types() const {
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    // The candidates stay libnice's: they are not freed here.
    if (!nice_agent_get_selected_pair(nice, stream, COMPONENT, &local, &remote) || local == nullptr ||
        remote == nullptr) {
        return std::nullopt;
    }
    // For example, a pair from a TURN relay to the peer's reflexive address gives local "relay"
    // and remote "srflx".
    return SelectedPairTypes{candidate_type_name(local->type), candidate_type_name(remote->type)};
}

void NiceAgent::on_gathering_done() {
    // Read before the lock: libnice calls only outside delivery_mutex.
    std::optional<std::string> description = read_local_description();
    std::lock_guard<std::mutex> lock(delivery_mutex);
    if (!closed) {
        handlers.gathering_done(*this, std::move(description));
    }
}

void NiceAgent::wait_for_users() {
    std::unique_lock<std::mutex> lock(users_mutex);
    // Waits on the same mutex that Use::release notifies under, so the wake-up cannot be missed.
    users_gone.wait(lock, [this] { return users.load() == 0; });
}

void NiceAgent::close() {
    if (!started) {
        // Nothing ran: no relay to release, no thread to end.
        wait_for_users();
        delete this;
        return;
    }
    std::lock_guard<std::mutex> lock(delivery_mutex);
    // Set under the lock that every handler call takes, so once this method returns no handler
    // runs again.
    closed = true;
    // Always through the agent's loop, even when its thread has not entered
    // the loop yet: releases the TURN allocations, then ends the loop; a
    // deadline ends it if the relay does not answer. Posted under the lock, so
    // that the thread, which takes the lock after its loop, frees the agent
    // only after this.
    GSource* start_close = g_idle_source_new();
    g_source_set_callback(
        start_close,
        [](gpointer data) -> gboolean {
            auto* closing = static_cast<NiceAgent*>(data);
            // Its completion callback quits the loop once libnice has released the allocations.
            nice_agent_close_async(
                closing->nice,
                [](GObject*, GAsyncResult*, gpointer closed) {
                    g_main_loop_quit(static_cast<NiceAgent*>(closed)->loop);
                },
                closing);
            // Whichever of the completion and this deadline fires first quits the loop; with a
            // silent relay that is after CLOSE_DEADLINE_MS, 3000 ms.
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
        this, nullptr);
    g_source_attach(start_close, context);
    g_source_unref(start_close);
}

bool NiceAgent::send(const uint8_t* data, uint32_t length) {
    // Counts as sent only when libnice took the whole buffer; a partial or negative result gives
    // false.
    const gint sent = nice_agent_send(nice, stream, COMPONENT, length, reinterpret_cast<const gchar*>(data));
    return sent == static_cast<gint>(length);
}

std::optional<std::string> NiceAgent::read_local_description() const {
    gchar* ufrag = nullptr;
    gchar* pwd = nullptr;
    // Nullopt when the stream's credentials cannot be read.
    if (!nice_agent_get_local_credentials(nice, stream, &ufrag, &pwd)) {
        return std::nullopt;
    }
    IceSessionDescription description;
    description.ice_ufrag = ufrag;
    description.ice_pwd = pwd;
    // The values were copied into the description's strings, so libnice's copies are freed here.
    g_free(ufrag);
    g_free(pwd);
    GSList* candidates = nice_agent_get_local_candidates(nice, stream, COMPONENT);
    for (GSList* item = candidates; item != nullptr; item = item->next) {
        if (auto candidate = to_ice_candidate(*static_cast<const NiceCandidate*>(item->data))) {
            description.candidates.push_back(std::move(*candidate));
        }
    }
    // The list holds copies that are freed together with it.
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    // Called once gathering is done, so the description marks the candidate set as complete.
    description.end_of_candidates = true;
    return format_ice_description(description);
}

// The first description sets the remote credentials and its candidates; later ones need the same
// credentials and add only candidates not yet seen, keyed by address, port and type, up to
// ICE_MAX_REMOTE_CANDIDATES in total.
NiceAgent::Error NiceAgent::set_remote_description(std::string_view sdp, std::string& reason) {
    auto description = parse_ice_description(sdp, &reason);
    if (!description) {
        return Error::INVALID;
    }
    // Serializes calls that read and extend remote_description.
    std::lock_guard<std::mutex> lock(remote_mutex);
    std::vector<IceCandidate> fresh;
    if (remote_description) {
        if (remote_description->ice_ufrag != description->ice_ufrag ||
            remote_description->ice_pwd != description->ice_pwd) {
            reason = "a description with other credentials is already set";
            return Error::FAILED;
        }
        // The candidates not yet known, the highest priorities first, as many
        // as the limit leaves room for.
        for (auto& candidate : description->candidates) {
            const bool known = std::any_of(remote_description->candidates.begin(), remote_description->candidates.end(),
                                           [&candidate](const IceCandidate& other) {
                                               return other.address == candidate.address &&
                                                      other.port == candidate.port && other.type == candidate.type;
                                           });
            if (!known) {
                fresh.push_back(std::move(candidate));
            }
        }
        // stable_sort keeps candidates of equal priority in their given order.
        std::stable_sort(fresh.begin(), fresh.end(),
                         [](const IceCandidate& a, const IceCandidate& b) { return a.priority > b.priority; });
        // For example, with a limit of 10 and 8 known, only the 2 highest-priority new candidates
        // are kept.
        fresh.resize(std::min(fresh.size(), ICE_MAX_REMOTE_CANDIDATES - remote_description->candidates.size()));
        if (fresh.empty()) {
            // Nothing new: success without calling libnice.
            return Error::NONE;
        }
    } else {
        gchar* local_ufrag = nullptr;
        gchar* local_pwd = nullptr;
        // A description with this agent's own ufrag is refused; if the local credentials cannot be
        // read, this check passes.
        const bool own = nice_agent_get_local_credentials(nice, stream, &local_ufrag, &local_pwd) &&
                         description->ice_ufrag == local_ufrag;
        g_free(local_ufrag);
        g_free(local_pwd);
        if (own) {
            reason = "the remote ufrag is this agent's own";
            return Error::FAILED;
        }
        if (!nice_agent_set_remote_credentials(nice, stream, description->ice_ufrag.c_str(),
                                               description->ice_pwd.c_str())) {
            reason = "credentials refused";
            return Error::FAILED;
        }
        // Stored without candidates: they are appended at the end, only after libnice accepts
        // them.
        fresh = description->candidates;
        description->candidates.clear();
        remote_description = std::move(*description);
    }
    GSList* candidates = nullptr;
    for (const auto& candidate : fresh) {
        if (NiceCandidate* converted = to_nice_candidate(candidate, stream)) {
            // Prepending and then reversing keeps the order of `fresh` in linear time.
            candidates = g_slist_prepend(candidates, converted);
        }
    }
    candidates = g_slist_reverse(candidates);
    // An empty list, e.g. when no candidate converts, skips libnice and counts as 0 added.
    const int added = candidates == nullptr ? 0 : nice_agent_set_remote_candidates(nice, stream, COMPONENT, candidates);
    g_slist_free_full(candidates, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    // The candidates are not recorded then; for a first description the remote credentials stay
    // set.
    if (added < 0) {
        reason = "candidates refused";
        return Error::FAILED;
    }
    // Records every fresh candidate, including any that failed to convert, so a later resend of it
    // counts as known.
    remote_description->candidates.insert(remote_description->candidates.end(), fresh.begin(), fresh.end());
    return Error::NONE;
}

} // namespace ice
