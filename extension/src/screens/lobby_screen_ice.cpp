// The lobby's part in the ICE set-up of a join: one stream per remote player,
// the local descriptions and connection states reported to the sync server.
#include "screens/lobby_screen.hpp"

#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "multiplayer/juice/ice_session_description.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screens/ice_server_settings.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"
#include "util/gd_bind.hpp"
#include "util/loggable_text.hpp"

#include <godot_cpp/classes/button.hpp>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

// Drives the lobby's side of setting up direct links for a join. Server responses create one NAT
// stream per remote player through the network traversal manager, and the manager's callbacks
// report back the gathered local description and each connection state. create_nat_stream builds
// the ICE options for one player and request id, and every path that makes a stream goes through
// it. The two callbacks only queue a deferred call; the gd_ handlers then compare the callback's
// request id with the one the manager holds for that player, so reports from an earlier set-up are
// dropped. A failure to create, connect or gather tears the link down and yields a failed report,
// and a non-null event returned from a process_ method is that report.
bool LobbyScreen::create_nat_stream(int64_t player_id, int64_t ice_request_id) {
    SPDLOG_INFO("Creating NAT stream for player {}", player_id);
    // Without the manager no stream can be made, and callers treat false as a failed stream for
    // this player.
    if (network_traversal_manager == nullptr) {
        return false;
    }
    // The options are derived from the stored settings for this request id, the remote player and
    // the local player; create_stream's result is returned as is.
    const ICEOptions options =
        IceServerSettings::from(settings).options_for(ice_request_id, player_id, local_player_id);
    return network_traversal_manager->create_stream(options);
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_create_ice_streams(const flatsync::CreateICEStreamsResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring an ICE stream creation without its content");
        return nullptr;
    }
    const auto* player_ids = message->player_ids();
    const int64_t ice_request_id = message->ice_request_id();
    SPDLOG_INFO("Received ICE stream creation response for {} players. ICE request id: {}",
                sync_events::read_length(player_ids), ice_request_id);
    // Agents of an earlier set-up are stopped first, even when the list below turns out to be
    // missing, so the new set-up starts from none.
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->stop_ice_manager();
    }
    // A response without a list makes no streams and reports nothing.
    if (player_ids == nullptr) {
        return nullptr;
    }
    // The joining player links with every other player of the room: a longer
    // list is refused before any agent is made, as the first stream that
    // does not fit in the room.
    if (player_ids->size() >= ROOM_SIZE) {
        // The joiner is not in the list, so at most ROOM_SIZE - 1 ids fit, and index ROOM_SIZE - 1
        // is the first one that does not. Say ROOM_SIZE is 4: a list of 4 ids is refused, and the
        // fourth id, at index 3, is named in the failed reply.
        const int64_t first_beyond = player_ids->Get(ROOM_SIZE - 1);
        SPDLOG_ERROR("Refusing the ICE set-up {} with {} players: a room holds {}", ice_request_id, player_ids->size(),
                     ROOM_SIZE);
        return std::make_unique<sync_events::IceSDPRequest>(false, first_beyond, ice_request_id);
    }
    // Streams are made in list order, and the first failure ends the loop.
    for (const int64_t player_id : *player_ids) {
        if (create_nat_stream(player_id, ice_request_id)) {
            SPDLOG_INFO("Successfully created NAT stream for player {}", player_id);
            continue;
        }
        SPDLOG_WARN("Failed to create NAT stream for player {}", player_id);
        // One failed stream abandons the whole set-up. Every agent made so far is stopped, not
        // just this player's, and the failed request names the player whose stream could not be
        // made.
        if (network_traversal_manager != nullptr) {
            network_traversal_manager->stop_ice_manager();
        }
        return std::make_unique<sync_events::IceSDPRequest>(false, player_id, ice_request_id);
    }
    return nullptr;
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_player_is_about_to_join(const flatsync::PlayerIsAboutToJoinResponse* message) {
    if (message == nullptr || message->player() == nullptr) {
        SPDLOG_WARN("Ignoring an announced join without its player");
        return nullptr;
    }
    const int64_t player_id = sync_events::read_player_id(message->player());
    const std::string name(sync_events::read_player_name(message->player()).value_or(""));
    const int64_t ice_request_id = message->ice_request_id();
    // Links with the room's players and those joining it: one more than the
    // room holds is refused before an agent is made.
    const bool known = pending_ice_player_ids.contains(player_id) ||
                       (players_list != nullptr && players_list->has_lobby_player(player_id));
    const size_t players = (players_list != nullptr ? static_cast<size_t>(players_list->get_player_count()) : 0) +
                           pending_ice_player_ids.size();
    // A player who is already pending or already listed passes, so a repeated announcement is not
    // counted twice. Say ROOM_SIZE is 4, with 3 rows and 1 pending join: players is 4, so a new id
    // is refused, while the pending one announced again goes on.
    if (!known && players >= ROOM_SIZE) {
        SPDLOG_ERROR("Refusing the join of player {} (ICE set-up {}): the room holds {} players with those joining",
                     player_id, ice_request_id, players);
        return std::make_unique<sync_events::IceSDPRequest>(false, player_id, ice_request_id);
    }
    chat_line(fmt::format("{} is attempting to join the room...", name), false);
    SPDLOG_INFO("Player {} ({}) is about to join the room", player_id, loggable_text(name));
    // Only a created stream marks the player pending and disables the start button. The handlers
    // that later drop the pending entry call enable_start_button_if_applicable.
    if (create_nat_stream(player_id, ice_request_id)) {
        SPDLOG_INFO("Successfully created NAT stream for player {}", player_id);
        pending_ice_player_ids.insert(player_id);
        if (start_button != nullptr) {
            start_button->set_disabled(true);
        }
        return nullptr;
    }
    SPDLOG_WARN("Failed to create NAT stream for player {}", player_id);
    if (network_traversal_manager != nullptr) {
        // The player's link is torn down before the failed reply is returned.
        network_traversal_manager->disconnect_player(player_id);
    }
    return std::make_unique<sync_events::IceSDPRequest>(false, player_id, ice_request_id);
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_connect_ice_players(const flatsync::IceConnectPlayersResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring remote ICE descriptions without their content");
        return nullptr;
    }
    const auto* streams = message->streams();
    const int64_t ice_request_id = message->ice_request_id();
    SPDLOG_INFO("Attempting to establish ICE connection to {} players", sync_events::read_length(streams));
    if (streams == nullptr) {
        return nullptr;
    }
    // Descriptions are applied in order. The first one that is missing or refused ends the loop
    // and only that player's failure is returned, so the streams after it are not applied.
    for (const flatsync::IceStream* stream : *streams) {
        const int64_t player_id = sync_events::read_player_id(stream);
        const std::optional<std::string_view> sdp =
            stream == nullptr ? std::nullopt : sync_events::read_string(stream->sdp());
        // Up to the first NUL, as the agent reads it.
        const std::string text(sdp.value_or(""));
        // A missing description counts as refused without calling the manager.
        const bool accepted = sdp && network_traversal_manager != nullptr &&
                              network_traversal_manager->connect_ice_player(player_id, text.c_str());
        if (accepted) {
            continue;
        }
        SPDLOG_WARN("Failed to connect to player {} using SDP '{}'", player_id, loggable_ice_description(text));
        if (network_traversal_manager != nullptr) {
            network_traversal_manager->disconnect_player(player_id);
        }
        return std::make_unique<sync_events::IceConnectionStatus>(player_id, false, ice_request_id);
    }
    return nullptr;
}

void LobbyScreen::process_ice_player_failed_to_join_game_room(
    const flatsync::IcePlayerFailedToJoinGameRoomResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a failed join without its content");
        return;
    }
    const int64_t player_id = sync_events::read_player_id(message->player());
    const std::string name(sync_events::read_player_name(message->player()).value_or(""));
    const int64_t cause_id = sync_events::read_player_id(message->caused_by());
    const std::string cause(sync_events::read_player_name(message->caused_by()).value_or(""));
    const std::string key(sync_events::read_string_or_empty(message->game_room_key()));
    SPDLOG_WARN("The player {} ({}) failed to join the game room {} because of player {} ({})", player_id,
                loggable_text(name), loggable_text(key), cause_id, loggable_text(cause));
    // The local player's own failure names the room key; anyone else's failure names the player.
    if (player_id != local_player_id) {
        chat_line(fmt::format("{} failed to join the room. Caused by: {}", name, cause), true);
    } else {
        chat_line(fmt::format("You failed to join the room {}. Caused by: {}", key, cause), true);
    }
    // The failed player's link, its pending entry and its hold on the start button all go, in that
    // order.
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->disconnect_player(player_id);
    }
    drop_pending_ice(player_id);
    enable_start_button_if_applicable();
}

void LobbyScreen::ice_candidate_gathering_complete(int64_t player_id, int64_t ice_request_id, bool success) {
    // The callback only queues the work. The gd_ handler runs later from Godot's deferred call
    // queue, so UI and manager state are touched there rather than inside the manager's callback.
    call_deferred(GDBind::name<&LobbyScreen::gd_ice_candidate_gathering_complete>(), player_id, ice_request_id,
                  success);
}

void LobbyScreen::ice_candidate_state_changed(int64_t player_id, int64_t ice_request_id, ICEConnectionState state) {
    // The state is passed as int32_t because a deferred call carries its arguments as Variants,
    // and the handler casts it back.
    call_deferred(GDBind::name<&LobbyScreen::gd_ice_candidate_state_changed>(), player_id, ice_request_id,
                  static_cast<int32_t>(state));
}

void LobbyScreen::gd_ice_candidate_gathering_complete(int64_t player_id, int64_t ice_request_id, bool success) {
    if (network_traversal_manager == nullptr || sync_manager == nullptr) {
        return;
    }
    // A request id that differs from the manager's current one for this player marks a report from
    // an earlier set-up. That report is dropped without sending anything.
    const int64_t expected = network_traversal_manager->get_ice_request_id(player_id);
    if (expected != ice_request_id) {
        SPDLOG_ERROR("ICE UID mismatch when gathering complete. Expected: {}. Actual: {}", expected, ice_request_id);
        SPDLOG_WARN("Ignoring ICE candidate gathering complete for player {} with success: {}", player_id, success);
        return;
    }
    std::string sdp;
    bool ok = success;
    // The success flag alone is not enough: the description must also be available, or the report
    // is turned into a failure.
    if (success) {
        if (auto description = network_traversal_manager->get_ice_sdp_string(player_id)) {
            sdp = std::move(*description);
            SPDLOG_INFO("ICE candidate gathering complete for player {} on ICE id {}", player_id, ice_request_id);
        } else {
            ok = false;
            SPDLOG_ERROR("Failed to get ICE SDP string for player {} as it's empty on ICE id {}", player_id,
                         ice_request_id);
        }
    }
    const std::optional<int64_t> stream_id = network_traversal_manager->get_stream_id(player_id);
    // Success also needs a stream id for the player; without one, the report goes out as a failure
    // with stream id 0.
    if (ok && stream_id) {
        // The description carries the ICE password: only its redacted form is logged.
        SPDLOG_INFO("Successfully gathered ICE candidates for player {}: {}", player_id, loggable_ice_description(sdp));
        sync_manager->send(sync_events::IceSDPRequest(true, std::move(sdp), player_id, *stream_id));
        return;
    }
    SPDLOG_WARN("Failed to gather ICE candidates for player {} on ICE id {}", player_id, ice_request_id);
    // The failed request carries whatever description was read. It is empty unless gathering
    // succeeded and only the stream id was missing.
    sync_manager->send(sync_events::IceSDPRequest(false, std::move(sdp), player_id, stream_id.value_or(0)));
    // This link will not come up: its agent goes now, and the player no
    // longer holds the start back, whatever the server answers.
    network_traversal_manager->disconnect_player(player_id);
    drop_pending_ice(player_id);
    enable_start_button_if_applicable();
}

void LobbyScreen::gd_ice_candidate_state_changed(int64_t player_id, int64_t ice_request_id, int32_t state) {
    if (network_traversal_manager == nullptr || sync_manager == nullptr) {
        return;
    }
    const std::string_view state_name = ice_connection_state_name(static_cast<ICEConnectionState>(state));
    const int64_t expected = network_traversal_manager->get_ice_request_id(player_id);
    if (expected != ice_request_id) {
        SPDLOG_ERROR("ICE UID mismatch when ICE state changed. Expected: {}. Actual: {}", expected, ice_request_id);
        SPDLOG_WARN("Ignoring ICE candidate state changed for player {} with state: {}", player_id, state_name);
        return;
    }
    // CONNECTING is an intermediate state and is not reported.
    if (state == static_cast<int32_t>(ICEConnectionState::CONNECTING)) {
        return;
    }
    const std::optional<int64_t> stream_id = network_traversal_manager->get_stream_id(player_id);
    if (state == static_cast<int32_t>(ICEConnectionState::CONNECTED)) {
        SPDLOG_INFO("ICE connection state changed to {} for player {} on ICE id {}", state_name, player_id,
                    ice_request_id);
        // A connection counts as up only if the manager still has a stream id for the player;
        // otherwise the status reports failure.
        sync_manager->send(sync_events::IceConnectionStatus(player_id, stream_id.has_value(), stream_id.value_or(0)));
        return;
    }
    SPDLOG_WARN("ICE connection state changed to {} for player {} on ICE id {}", state_name, player_id, ice_request_id);
    // Any other state is reported as a failure, but the link is left in place here, unlike after a
    // failed gathering.
    sync_manager->send(sync_events::IceConnectionStatus(player_id, false, stream_id.value_or(0)));
}
