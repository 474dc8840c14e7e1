// What the user does in the lobby, turned into requests to the sync server.
#include "screens/lobby_screen.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/game_player.hpp"
#include "screens/loading_screen.hpp"
#include "sync/sync_events/player_state_change_request.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_string_util.hpp"
#include "util/loggable_text.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <spdlog/spdlog.h>

namespace {

// The key of the room shown, as the server sent it, for a log line.
std::string logged_room_key(const LobbyRoomConnector* connector) {
    // Turns the user's lobby actions into requests to the sync server through sync_manager,
    // changing the screen either before the send or only after a successful one. On a failed send
    // nothing waits for an answer: a join goes offline, a disabled button comes back, or the
    // failure is only logged. Buttons disabled for a request that went out come back through the
    // response handlers, such as process_kick_failed or process_difficulty_changed. The ready
    // toggle is shown at once, with its former value kept in ready_before_request so that a
    // refusal can restore it. Player changes all go through request_game_room_player_state_change,
    // which reports whether the request was sent.
    return connector == nullptr ? std::string() : loggable_text(connector->get_game_room_key());
}

} // namespace

void LobbyScreen::on_request_join_room(const godot::String& key_text) {
    const std::string key = GDStringUtil::to_string(key_text);
    SPDLOG_INFO("Requesting to join room {}...", loggable_text(key));
    if (sync_manager == nullptr || !sync_manager->send(sync_events::JoinGameRoomRequest(false, key))) {
        // Nothing will answer without a connection.
        set_offline();
        return;
    }
    // The room the player is in stays shown, and keeps changing with what the
    // server says of it, until the joined room's snapshot replaces it or the
    // server refuses the join.
    room_request = RoomRequest::JOIN_BY_KEY;
    show_joining();
}

void LobbyScreen::on_request_leave_room() {
    const std::string key = logged_room_key(room_connector);
    SPDLOG_INFO("Attempting to leave the current game room: {}", key);
    // Nothing local changes unless the request was sent.
    if (sync_manager == nullptr || !sync_manager->send(sync_events::LeaveGameRoomRequest())) {
        SPDLOG_ERROR("Failed to send the message to leave the current game room {}", key);
        return;
    }
    // Once sent, leaving is treated as done locally: the button is disabled, the chat emptied, and
    // every ICE agent and pending set-up dropped before the server answers. The leave button comes
    // back through the next snapshot's enable_leave_button call.
    if (room_connector != nullptr) {
        room_connector->enable_leave_button(false);
    }
    if (chat != nullptr) {
        chat->clear();
    }
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->stop_ice_manager();
    }
    pending_ice_player_ids.clear();
}

void LobbyScreen::on_request_send_message(const godot::String& message) {
    const std::string text = GDStringUtil::to_string(message);
    const std::string key = logged_room_key(room_connector);
    SPDLOG_INFO("Broadcasting the message '{}' to everyone in the game room {}",
                loggable_text(text, MAX_LOGGED_CHAT_BYTES), key);
    // The input is cleared before sending, so a failed send loses the typed text, which survives
    // only in the log.
    if (chat != nullptr) {
        chat->reset_text_input();
    }
    if (sync_manager == nullptr || !sync_manager->send(sync_events::ChatMessageRequest(text))) {
        SPDLOG_ERROR("Failed to send a chat message message: '{}' of length {} to the game room {}",
                     loggable_text(text, MAX_LOGGED_CHAT_BYTES), message.length(), key);
    }
}

void LobbyScreen::on_difficulty_changed(int32_t index) {
    // The choice is stored before sending. When the server echoes it, process_difficulty_changed
    // finds no change and writes no chat line for this player.
    difficulty = index;
    const char* name = difficulty_name(index);
    SPDLOG_INFO("Changing difficulty of game to {}", name);
    if (sync_manager != nullptr && sync_manager->send(sync_events::GameDifficultyChangedRequest(difficulty))) {
        // The selector stays disabled until the server's difficulty change arrives and
        // process_difficulty_changed enables it again for the owner.
        if (difficulty_selector != nullptr) {
            difficulty_selector->set_disabled(true);
        }
        SPDLOG_INFO("Successfully broadcasted the new difficulty: {}", name);
    } else {
        SPDLOG_WARN("Failed to broadcast the difficulty game setting: {}", name);
    }
}

void LobbyScreen::on_request_start_game() {
    SPDLOG_INFO("Starting game...");
    // The UI is locked first. On the online path it stays locked after a sent request, and an
    // error response to the start request unlocks it in process_error_request.
    lock_ui(true);
    // When connected, the start is left to the server's answer; the offline path below runs only
    // when not connected.
    if (sync_manager != nullptr && sync_manager->is_connected()) {
        if (sync_manager->send(sync_events::StartGameRequest())) {
            starting_game = true;
            if (status_label != nullptr) {
                status_label->set_text("Starting game...");
                status_label->add_theme_color_override("font_color", GDColours::WHITE);
            }
        } else {
            lock_ui(false);
            chat_line("Failed to start the game", true);
        }
        return;
    }
    // Offline, the game starts locally only with exactly one row. That row's player becomes the
    // session's only player and its local player, keeping the row's owner flag, before the scene
    // switches.
    if (players_list != nullptr && players_list->get_current_players().size() == 1) {
        if (const LobbyPlayer* row = players_list->get_first_lobby_player()) {
            const GamePlayer player = GamePlayer::from(*row);
            if (game_session_data != nullptr) {
                game_session_data->clear()
                    .set_difficulty(difficulty)
                    .set_local_player_id(player.get_player_id())
                    .set_is_lobby_owner(player.is_lobby_owner())
                    .add_player(player);
            }
            LoadingScreen::switch_scene(GAME_SCENE, get_tree());
            return;
        }
    }
    // Any other offline case, including more than one row or no row to read, ends here with the UI
    // unlocked.
    chat_line("Failed to start the game", true);
    chat_line("Unknown error - try re-joining the lobby", true);
    lock_ui(false);
}

void LobbyScreen::on_request_kick_player(int64_t player_id) {
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("Attempting to kick an unknown player with id {}", player_id);
        return;
    }
    // Only an owner may kick, and never another owner; each refusal is logged and sends nothing.
    if (!lobby_owner) {
        SPDLOG_WARN("Can't kick the player {} as you are not the lobby owner", **row);
        return;
    }
    if ((*row)->is_lobby_owner()) {
        SPDLOG_WARN("Can't kick the player {} as they are the lobby owner", **row);
        return;
    }
    (*row)->enable_kick_button(false);
    // The kick button stays disabled while the request is out and comes back only if it was not
    // sent; a refused kick turns it on in process_kick_failed.
    if (!request_game_room_player_state_change(*row, flatsync::GameRoomPlayerRequestChange_Kick)) {
        (*row)->enable_kick_button(true);
    }
}

void LobbyScreen::on_request_ready_player(int64_t player_id) {
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("No lobby player found with id {}", player_id);
        return;
    }
    LobbyPlayer* player = *row;
    // Another player's row only gets its button back; no request is sent for it.
    if (player->get_player_id() != local_player_id) {
        player->enable_ready_button(true);
    } else if (!can_get_ready()) {
        // The server refuses a ready change of a player it has not let in yet.
        SPDLOG_WARN("Can't get the player {} ready before the join is complete", *player);
        player->enable_ready_button(false);
    } else {
        // The toggle is shown at once, and was_ready goes into ready_before_request only when the
        // request went out, so that process_ready_failed or an error response can restore it. For
        // example, a player who is not ready clicks: the row shows ready, ready_before_request
        // holds false, and a refusal puts the row back to not ready.
        const bool was_ready = player->is_ready();
        player->enable_ready_button(false)->toggle_ready()->update_ready_button_text();
        const bool sent = sync_manager != nullptr && sync_manager->is_connected() &&
                          request_game_room_player_state_change(player, flatsync::GameRoomPlayerRequestChange_Ready);
        if (sent) {
            ready_before_request = was_ready;
        } else {
            player->enable_ready_button(true);
        }
    }
    // The start button is re-evaluated on every path, including the refused ones.
    enable_start_button_if_applicable();
}

void LobbyScreen::on_request_make_owner_player(int64_t player_id) {
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("No lobby player found with id {}", player_id);
        return;
    }
    if ((*row)->is_lobby_owner()) {
        SPDLOG_WARN("The player {} is already a lobby owner", **row);
        return;
    }
    // The rules are checked in this order, so the first one that fails is the one logged.
    if ((*row)->get_player_id() == local_player_id) {
        SPDLOG_WARN("You can't make yourself an owner");
        return;
    }
    if (!lobby_owner) {
        SPDLOG_WARN("Only lobby owners can promote the player {} to a lobby owner", **row);
        return;
    }
    // The make-owner button stays disabled only while a sent request awaits its answer;
    // process_make_owner_failed turns it back on.
    const bool sent = request_game_room_player_state_change(*row, flatsync::GameRoomPlayerRequestChange_Owner);
    (*row)->enable_make_owner_button(!sent);
}

void LobbyScreen::on_request_change_character(int64_t player_id, int32_t character_id) {
    // Unknown characters are rejected before any row lookup.
    if (!LobbyPlayer::is_known_character(character_id)) {
        SPDLOG_WARN("Ignoring the switch of player {} to the unknown character {}", player_id, character_id);
        return;
    }
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("Failed to switch to character {} as there is no such player with id {} found", character_id,
                    player_id);
        return;
    }
    // Only the local player's character can be changed from here; another player's row is left
    // alone without a log.
    if ((*row)->get_player_id() != local_player_id) {
        return;
    }
    (*row)->set_character_id(character_id);
    // The row shows the new character before the request is built from it; a refused change is put
    // back in process_character_changed_failed.
    request_game_room_player_state_change(*row, flatsync::GameRoomPlayerRequestChange_Character);
}

bool LobbyScreen::request_game_room_player_state_change(const LobbyPlayer* row,
                                                        flatsync::GameRoomPlayerRequestChange change) {
    if (row == nullptr) {
        return false;
    }
    const std::string key = logged_room_key(room_connector);
    // The request is built from the row as it is now, so callers change the row first when the
    // request should carry the new value, as the ready and character handlers do.
    const bool sent = sync_manager != nullptr && sync_manager->send(sync_events::PlayerStateChangeRequest(row, change));
    if (sent) {
        SPDLOG_INFO("Initiated {} request for player {} in room {}", sync_events::enum_name(change), *row, key);
    } else {
        SPDLOG_ERROR("Failed to send change request {} for lobby player {} request message to the game room {}",
                     sync_events::enum_name(change), *row, key);
    }
    return sent;
}
