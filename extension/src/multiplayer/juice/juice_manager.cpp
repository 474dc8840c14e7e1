#include "multiplayer/juice/juice_manager.hpp"

#include "multiplayer/juice/ice_session_description.hpp"

#include <nice/agent.h>
#include <nice/debug.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <shared_mutex>
#include <tuple>
#include <utility>

JuiceManager::JuiceManager(const ICEGatheringCompleteCallback& gathering_complete_callback,
                           const ICEStateChangedCallback& state_changed_callback,
                           const ICEMessageCallback& message_callback, JuiceAgentSettings settings)
    : ICEManager(gathering_complete_callback, state_changed_callback, message_callback),
      settings(std::move(settings)) {}

JuiceManager::~JuiceManager() {
    close_juice_sessions();
    census->wait_until_empty();
}

void JuiceManager::wait_until_closed() { census->wait_until_empty(); }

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

ice::NiceAgent::Handlers JuiceManager::agent_handlers() {
    return {
        [this](ice::NiceAgent& agent, unsigned nice_state) { on_juice_state_changed(agent, nice_state); },
        [this](ice::NiceAgent& agent, const std::string& line) { on_juice_candidate(agent, line); },
        [this](ice::NiceAgent& agent, std::optional<std::string> description) {
            on_juice_gathering_done(agent, std::move(description));
        },
        [this](ice::NiceAgent& agent, std::string_view datagram) { on_juice_recv(agent, datagram); },
    };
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

JuiceManager::AgentMap::iterator JuiceManager::find_player(int64_t player_id) {
    return std::find_if(agents.begin(), agents.end(),
                        [player_id](const auto& entry) { return entry.second.get_player_id() == player_id; });
}

JuiceManager::AgentMap::const_iterator JuiceManager::find_player(int64_t player_id) const {
    return std::find_if(agents.begin(), agents.end(),
                        [player_id](const auto& entry) { return entry.second.get_player_id() == player_id; });
}

bool JuiceManager::create_stream(const ICEOptions& options) {
    std::lock_guard<std::mutex> creating(create_mutex);
    // One agent per player, whatever the caller asks: the newest stream is the
    // one its ICE request goes on with, so it replaces the player's old agent
    // (closed outside agents_mutex, as every close).
    ice::NiceAgent* replaced = nullptr;
    {
        std::lock_guard<std::shared_mutex> lock(agents_mutex);
        const auto found = find_player(options.player_id);
        if (found != agents.end()) {
            SPDLOG_WARN("Replacing the Juice agent of player {} (request id {}) by one for request id {}",
                        options.player_id, found->second.get_stream_id(), options.stream_id);
            replaced = found->first;
            agents.erase(found);
        }
    }
    if (replaced != nullptr) {
        replaced->close();
    }
    if (const size_t running = census->count(); running >= MAX_AGENTS) {
        SPDLOG_ERROR("Refused to create Juice agent for communication to player {}: {} agents are running or "
                     "closing, the most allowed at once",
                     options.player_id, running);
        return false;
    }
    ice::NiceAgent* agent = ice::NiceAgent::open(options, settings, agent_handlers(), census);
    if (agent == nullptr) {
        SPDLOG_CRITICAL("Failed to create Juice agent for communication to player {}", options.player_id);
        return false;
    }
    {
        std::lock_guard<std::shared_mutex> lock(agents_mutex);
        agents.erase(agent);
        agents.emplace(std::piecewise_construct, std::forward_as_tuple(agent),
                       std::forward_as_tuple(options.stream_id, options.player_id));
        SPDLOG_INFO("Juice agent created for communication to player {}", options.player_id);
    }
    // The agent's thread resolves the server names and gathers; its events
    // find the record filed above. A gathering that cannot start is reported
    // by the gathering-complete callback with success false.
    agent->start();
    SPDLOG_INFO("Gathering ICE candidates for player {}", options.player_id);
    return true;
}

void JuiceManager::stop() { close_juice_sessions(); }

void JuiceManager::close_juice_sessions() {
    std::vector<ice::NiceAgent*> closing;
    {
        std::lock_guard<std::shared_mutex> lock(agents_mutex);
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
    for (ice::NiceAgent* agent : closing) {
        agent->close();
    }
    SPDLOG_WARN("All Juice sessions closed");
}

std::optional<std::string> JuiceManager::get_ice_sdp_string(int64_t player_id) const {
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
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
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
    const auto found = find_player(player_id);
    if (found == agents.end()) {
        return std::nullopt;
    }
    return found->second.get_stream_id();
}

bool JuiceManager::connect_ice_player(int64_t player_id, const char* remote_sdp) {
    ice::NiceAgent* agent = nullptr;
    ice::NiceAgent::Use use;
    {
        std::lock_guard<std::shared_mutex> lock(agents_mutex);
        const auto found = find_player(player_id);
        if (found == agents.end()) {
            SPDLOG_ERROR("Failed to find player id {} when setting the SDP", player_id);
            return false;
        }
        agent = found->first;
        use = ice::NiceAgent::Use(agent);
    }
    const std::string_view sdp = remote_sdp != nullptr ? remote_sdp : "";
    std::string reason;
    const ice::NiceAgent::Error error = agent->set_remote_description(sdp, reason);
    if (error != ice::NiceAgent::Error::NONE) {
        SPDLOG_ERROR("Failed to set remote SDP for player {} (using SDP '{}'). Error: {} ({})", player_id,
                     loggable_ice_description(sdp), ice::NiceAgent::error_name(error), reason);
        return false;
    }
    SPDLOG_INFO("Remote SDP set for player {}. SDP: {}", player_id, loggable_ice_description(sdp));
    return true;
}

bool JuiceManager::broadcast(const std::pair<const uint8_t*, uint32_t>& message) {
    struct Target {
        ice::NiceAgent* agent;
        int64_t player_id;
    };
    // Reused by every broadcast of this thread, so that a send allocates nothing.
    thread_local std::vector<Target> targets;
    thread_local std::vector<ice::NiceAgent::Use> uses;
    const auto [data, length] = message;
    {
        std::shared_lock<std::shared_mutex> lock(agents_mutex);
        if (agents.empty()) {
            if (const auto occurrences = no_agents_log.add()) {
                SPDLOG_ERROR("No Juice agents found to broadcast a message of length {}{}", length,
                             LogRateLimiter::since_last_report(*occurrences));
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
        if (target.agent->send(data, length)) {
            continue;
        }
        ++failures;
        if (const auto occurrences = target.agent->send_failure_log().add()) {
            SPDLOG_ERROR("Failed to send message of length {} to player {}. Error: {}{}", length, target.player_id,
                         ice::NiceAgent::error_name(ice::NiceAgent::Error::FAILED),
                         LogRateLimiter::since_last_report(*occurrences));
        }
    }
    const size_t sent_to = targets.size() - failures;
    uses.clear();
    targets.clear();
    if (sent_to == 0) {
        if (const auto occurrences = all_failed_log.add()) {
            SPDLOG_ERROR("No Juice agents found to broadcast a message of length {}{}", length,
                         LogRateLimiter::since_last_report(*occurrences));
        }
        return false;
    }
    if (failures > 0) {
        if (const auto occurrences = some_failed_log.add()) {
            SPDLOG_ERROR("Failed to broadcast a message of length {} to at least one person{}", length,
                         LogRateLimiter::since_last_report(*occurrences));
        }
        return false;
    }
    return true;
}

bool JuiceManager::disconnect_player(int64_t player_id) {
    ice::NiceAgent* agent = nullptr;
    {
        std::lock_guard<std::shared_mutex> lock(agents_mutex);
        const auto found = find_player(player_id);
        if (found == agents.end()) {
            return false;
        }
        SPDLOG_WARN("Destroying Juice agent that handles player id {}", player_id);
        agent = found->first;
        agents.erase(found);
    }
    agent->close();
    return true;
}

void JuiceManager::change_callbacks(const std::function<void()>& change) {
    // Message deliveries hold `message_callback_mutex` shared; the other
    // callbacks run under `agents_mutex`.
    std::lock_guard<std::shared_mutex> deliveries(message_callback_mutex);
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
    change();
}

void JuiceManager::on_juice_state_changed(ice::NiceAgent& agent, unsigned nice_state) {
    const char* state_name = nice_component_state_to_string(static_cast<NiceComponentState>(nice_state));
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
    const auto found = agents.find(&agent);
    if (found == agents.end()) {
        SPDLOG_ERROR("ICE state changed from an unknown agent. State: {}", state_name);
        return;
    }
    const ICEConnectionState state = get_ice_connection_state(nice_state);
    SPDLOG_INFO("Juice Agent for player {} changed state to {} ({})", found->second.get_player_id(),
                ice_connection_state_name(state), state_name);
    on_candidate_state_changed(found->second.get_player_id(), found->second.get_stream_id(), state);
}

void JuiceManager::on_juice_candidate(ice::NiceAgent& agent, const std::string& candidate_line) {
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
    const auto found = agents.find(&agent);
    if (found == agents.end()) {
        SPDLOG_ERROR("ICE candidate discovered from an unknown agent. SDP: {}", candidate_line);
        return;
    }
    SPDLOG_INFO("Juice Agent for player {} and request id {} discovered a candidate. SDP: {}",
                found->second.get_player_id(), found->second.get_stream_id(), candidate_line);
}

void JuiceManager::on_juice_gathering_done(ice::NiceAgent& agent, std::optional<std::string> description) {
    // The agent read its description before: no libnice call under
    // agents_mutex. The remote side's gathering needs no declaration: its
    // whole description, candidates included, arrives at once.
    std::lock_guard<std::shared_mutex> lock(agents_mutex);
    const auto found = agents.find(&agent);
    if (found == agents.end()) {
        SPDLOG_WARN("ICE gathering done from an unknown agent");
        on_candidate_gathering_complete(0, 0, false);
        return;
    }
    ICEPlayerModel& record = found->second;
    const bool success = description.has_value();
    if (success) {
        SPDLOG_INFO("Juice Agent for player {} has finished gathering candidates. SDP: {}", record.get_player_id(),
                    loggable_own_ice_description(*description));
        record.set_ice_sdp(std::move(*description));
    } else {
        SPDLOG_ERROR("Juice Agent for player {} failed to get the local SDP. Error: {}", record.get_player_id(),
                     ice::NiceAgent::error_name(ice::NiceAgent::Error::FAILED));
    }
    record.set_is_ice_candidate_gathering_complete(true);
    on_candidate_gathering_complete(record.get_player_id(), record.get_stream_id(), success);
}

void JuiceManager::on_juice_recv(ice::NiceAgent& agent, std::string_view message) {
    // Called with the agent's delivery lock held, so `close` (and with it
    // disconnect_player and stop) waits for this call: the record found here
    // is still this agent's. The message is delivered outside `agents_mutex`,
    // so that the agents of several players deliver at the same time and the
    // owner's calls do not wait for a message callback.
    int64_t player_id = 0;
    int64_t stream_id = 0;
    {
        std::shared_lock<std::shared_mutex> lock(agents_mutex);
        const auto found = agents.find(&agent);
        if (found == agents.end()) {
            SPDLOG_WARN("Received a message of length {} from an unknown agent", message.size());
            return;
        }
        player_id = found->second.get_player_id();
        stream_id = found->second.get_stream_id();
    }
    std::shared_lock<std::shared_mutex> delivering(message_callback_mutex);
    try {
        on_message(player_id, stream_id, message);
    } catch (const std::exception& exception) {
        SPDLOG_ERROR("Dropped a message of length {} from player {}: {}", message.size(), player_id, exception.what());
    }
}
