// The room as the sync server describes it: snapshots, player state changes,
// chat, difficulty and error responses.
#include "screens/lobby_screen.hpp"

#include "autoload/network_traversal_manager.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "sync/sync_events/sync_event.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_string_util.hpp"
#include "util/loggable_text.hpp"
#include "voice_chat/audio_process_manager.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace {

// Applies what the sync server says about the room to the screen. A full snapshot rebuilds the
// player rows, keyed by player id, and drops rows it no longer lists, while each per-player state
// record is dispatched to one handler that updates, adds or removes a single row. The shared state
// lobby_owner, difficulty, room_request, own_join_pending, ready_before_request and
// pending_ice_player_ids is read by the request handlers and kept in step here. Handlers that add
// or remove rows end by re-evaluating the start and leave buttons. Chat messages and error
// responses become chat lines, and refused joins, starts and ready changes undo their local
// effect.
std::string entry_name(const flatsync::LobbyPlayer* entry) {
    // A missing name gives an empty string.
    return std::string(sync_events::read_player_name(entry).value_or(""));
}

// The entry's name, as the server sent it, for a log line.
std::string logged_name(const flatsync::LobbyPlayer* entry) {
    // Uses the same empty fallback, escaped by loggable_text for the log.
    return loggable_text(sync_events::read_player_name(entry).value_or(""));
}

// The longest start of the text within `max_bytes` that ends between two
// UTF-8 sequences.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
    // Text within the limit is returned whole.
    if (text.size() <= max_bytes) {
        return text;
    }
    size_t end = max_bytes;
    // From the limit, steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls just
    // before a lead byte. For example, "aé" is the bytes 61 C3 A9; with max_bytes 2, text[2] is
    // A9, a continuation byte, so end becomes 1; text[1] is C3, a lead byte, so the result is "a".
    // text[end] is in range because the text is longer than max_bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) {
        --end;
    }
    return text.substr(0, end);
}

} // namespace

LobbyPlayer* LobbyScreen::populate_lobby_player(const flatsync::LobbyPlayer* entry, LobbyPlayer* row) const {
    // A null entry or row leaves the row untouched and returns it as given.
    if (entry == nullptr || row == nullptr) {
        return row;
    }
    const int64_t player_id = entry->player_id();
    const bool local = player_id == local_player_id;
    const bool ready = entry->is_ready();
    // Kick and make-owner buttons are on only when the local player owns the room and the row
    // belongs to someone else. The ready button is on only on the local row, and only once
    // can_get_ready allows it.
    row->set_player_id(player_id)
        ->set_local_authority(local)
        ->set_player_name(GDStringUtil::to_string(entry_name(entry)))
        ->set_player_name_text_colour(local ? GDColours::BLUE : GDColours::WHITE)
        ->set_player_level(entry->level())
        ->enable_kick_button(lobby_owner && !local)
        ->enable_make_owner_button(lobby_owner && !local)
        ->set_is_lobby_owner(entry->is_lobby_owner())
        ->set_is_ready(ready)
        ->enable_ready_button(local && can_get_ready())
        ->set_character_id(entry->character_id())
        ->set_status_text(ready ? "Ready" : "Not ready")
        ->set_status_text_colour(ready ? GDColours::GREEN : GDColours::RED)
        ->update_microphone_ui()
        ->set_default_boost_slider_value();
    return row;
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_game_room_snapshot(const flatsync::GameRoomSnapshotResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a room snapshot without its content");
        return nullptr;
    }
    const std::string key(sync_events::read_string_or_empty(message->game_room_key()));
    const std::string logged_key = loggable_text(key);
    const auto* players = message->players();
    // The list is what the rows are made from: a count that says otherwise is
    // not believed (a smaller one would remove the rows of listed players).
    const uint32_t player_count = sync_events::read_length(players);
    // For example, a snapshot claiming 3 players but listing 2 entries is logged and then handled
    // as 2.
    if (message->player_count() != player_count) {
        SPDLOG_WARN("Room snapshot of {} claims {} players but lists {}", logged_key, message->player_count(),
                    player_count);
    }
    const bool joined = message->joined();
    // A snapshot of the room the player is still in, while a join by key is
    // on its way, shows that room and leaves the join waiting for its answer.
    const bool joining_elsewhere = !joined && room_request == RoomRequest::JOIN_BY_KEY;
    // A snapshot listing more than ROOM_SIZE players changes nothing on screen.
    if (player_count > ROOM_SIZE) {
        SPDLOG_ERROR("Refusing the room snapshot of {}: it lists {} players, a room holds {}", logged_key, player_count,
                     ROOM_SIZE);
        // A room that cannot be shown ends a join like a refusal: the screen stays usable.
        if (!joining_elsewhere) {
            end_refused_join();
        }
        return nullptr;
    }
    // The snapshot's difficulty replaces the stored one even while a join elsewhere is still
    // waiting.
    difficulty = message->difficulty();
    if (!joining_elsewhere) {
        // The room is shown as it is now: a join that was on its way is over.
        room_request = RoomRequest::NONE;
    }
    if (joined) {
        // Let into a room with others, the player is a member once every ICE
        // link is up (its own PlayerJoined); alone, it is one at once.
        own_join_pending = player_count > 1;
        // Any record of a ready request made before the join is forgotten, so a late refusal
        // cannot restore a state from the previous room.
        ready_before_request.reset();
        SPDLOG_INFO("Successfully joined room {}", logged_key);
        if (chat != nullptr) {
            chat->clear();
        }
        // Links of the previous room go, so the new room's set-ups start from none.
        if (network_traversal_manager != nullptr) {
            network_traversal_manager->stop_ice_manager();
        }
        pending_ice_player_ids.clear();
        if (mic_toggle != nullptr) {
            mic_toggle->set_toggling_voice_icon(false);
        }
    } else {
        SPDLOG_WARN("Received game room snapshot for room {}", logged_key);
    }
    // From here the screen is rebuilt from the snapshot, whether or not it is a joined room.
    set_online();
    lobby_owner = message->is_lobby_owner();
    if (room_connector != nullptr) {
        room_connector->set_game_room_key(GDStringUtil::to_string(key));
        room_connector->enable_join_button(true);
        // Leaving is offered only when at least two players are listed.
        room_connector->enable_leave_button(player_count >= 2);
    }
    // Voice goes over the network with two or more players and idles when the player is alone.
    set_voice_mode(player_count >= 2 ? AudioProcessManager::NETWORK : AudioProcessManager::IDLE);
    select_difficulty(difficulty);
    if (difficulty_selector != nullptr) {
        difficulty_selector->set_disabled(!lobby_owner);
    }
    // stale starts as every row on screen. Each listed id is taken out of it below, and what
    // remains is removed from the list. For example, rows {1, 2, 3} and a snapshot listing 1 and 3
    // leave stale as {2}.
    std::unordered_set<int64_t> stale =
        players_list != nullptr ? players_list->get_current_players() : std::unordered_set<int64_t>();
    std::unordered_set<int64_t> listed;
    // Without a players list the loop does not run, which leaves listed empty, so every pending
    // set-up is dropped below.
    for (uint32_t i = 0; i < player_count && players_list != nullptr; ++i) {
        const flatsync::LobbyPlayer* entry = players->Get(i);
        const int64_t player_id = sync_events::read_player_id(entry);
        listed.insert(player_id);
        LobbyPlayer* row = players_list->get_or_create_lobby_player(player_id);
        // A row that could not be made is skipped. Its id still counts as listed, so a pending
        // set-up for it survives, but the id is not taken out of stale.
        if (row == nullptr) {
            continue;
        }
        populate_lobby_player(entry, row);
        if (row->is_local_authority()) {
            if (player_level_label != nullptr) {
                player_level_label->set_text(godot::String::num_int64(row->get_level()));
            }
            if (player_name_label != nullptr) {
                player_name_label->set_text(row->get_player_name());
            }
            // Alone in a newly joined room, the join is complete at once, so it is announced here
            // and no set-up is left pending.
            if (joined && player_count == 1) {
                chat_line(fmt::format("{} has joined the room", GDStringUtil::to_string(row->get_player_name())),
                          false);
                pending_ice_player_ids.clear();
            }
            row->update_ready_button_text();
        }
        stale.erase(player_id);
    }
    // A set-up for a player the room no longer knows cannot finish here.
    std::erase_if(pending_ice_player_ids, [&listed](int64_t id) { return !listed.contains(id); });
    if (players_list != nullptr) {
        players_list->remove_lobby_players(stale);
        players_list->update_players_container_height();
        players_list->sort();
    }
    // Shown again after the rebuild, so the screen still shows the join in progress.
    if (joining_elsewhere) {
        show_joining();
    }
    enable_leave_button_if_applicable();
    enable_start_button_if_applicable();
    return nullptr;
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_game_room_player_changed(const flatsync::GameRoomPlayerStateChangedResponse* message) {
    if (message == nullptr || message->player() == nullptr) {
        SPDLOG_WARN("Ignoring a player state change without its player");
        return nullptr;
    }
    const flatsync::LobbyPlayer* entry = message->player();
    // Every handler below reads the entry without checking it, relying on the null check above.
    switch (message->state()) {
    case flatsync::GameRoomPlayerState_PlayerJoined:
        process_player_joined(entry);
        break;
    case flatsync::GameRoomPlayerState_PlayerLeave:
        process_player_leave(entry);
        break;
    case flatsync::GameRoomPlayerState_Owner:
        process_make_owner_success(entry);
        break;
    case flatsync::GameRoomPlayerState_OwnerFailed:
        process_make_owner_failed(entry);
        break;
    case flatsync::GameRoomPlayerState_CharacterChanged:
        process_character_changed_success(entry);
        break;
    case flatsync::GameRoomPlayerState_CharacterChangedFailed:
        process_character_changed_failed(entry);
        break;
    case flatsync::GameRoomPlayerState_Ready:
        process_ready_success(entry);
        break;
    case flatsync::GameRoomPlayerState_ReadyFailed:
        process_ready_failed(entry);
        break;
    case flatsync::GameRoomPlayerState_Kick:
        process_kick_success(entry);
        break;
    case flatsync::GameRoomPlayerState_KickFailed:
        process_kick_failed(entry);
        break;
    // Unknown states are logged and change nothing.
    default:
        SPDLOG_ERROR("Unhandled case for GameRoomPlayerState. Missing branch: {}",
                     sync_events::enum_name(message->state()));
        break;
    }
    return nullptr;
}

void LobbyScreen::process_player_joined(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const std::string name = entry_name(entry);
    const bool local = player_id == local_player_id;
    // A new id is refused when the rows already reach ROOM_SIZE. An id already shown is updated
    // instead, whatever the count.
    if (players_list != nullptr && !players_list->has_lobby_player(player_id) &&
        static_cast<uint32_t>(players_list->get_player_count()) >= ROOM_SIZE) {
        SPDLOG_ERROR("Refusing the join of player {}: the room already holds {} players", player_id,
                     players_list->get_player_count());
        // Its set-up is over all the same: its link goes, and it no longer
        // holds the start back.
        if (pending_ice_player_ids.contains(player_id) && network_traversal_manager != nullptr) {
            network_traversal_manager->disconnect_player(player_id);
        }
        drop_pending_ice(player_id);
        enable_start_button_if_applicable();
        return;
    }
    // The local player's own PlayerJoined ends the wait that the snapshot handler set in
    // own_join_pending.
    if (local) {
        own_join_pending = false;
    }
    if (players_list != nullptr) {
        // An existing row is reused, so a repeated join updates it rather than adding a second
        // row; its status is reset to not ready.
        if (LobbyPlayer* row = players_list->get_or_create_lobby_player(player_id)) {
            row->set_player_id(player_id)
                ->set_player_name(GDStringUtil::to_string(name))
                ->set_player_level(entry->level())
                ->set_local_authority(local)
                ->enable_kick_button(lobby_owner && !local)
                // The joined player's own ready button stays usable: nothing
                // else would make it usable again.
                ->enable_ready_button(local && can_get_ready())
                ->enable_make_owner_button(lobby_owner && !local)
                ->set_is_lobby_owner(entry->is_lobby_owner())
                ->set_status_text("Not ready")
                ->set_status_text_colour(GDColours::RED)
                ->set_default_boost_slider_value();
        }
    }
    if (local) {
        // Only the local player's own join resets the mic icon and the chat, as the snapshot of a
        // joined room does.
        if (mic_toggle != nullptr) {
            mic_toggle->set_toggling_voice_icon(false);
        }
        if (chat != nullptr) {
            chat->clear();
        }
    }
    chat_line(fmt::format("{} has joined the room", name), false);
    if (players_list != nullptr) {
        players_list->update_players_container_height();
        players_list->sort();
    }
    // The joined player's set-up is finished, so it no longer holds the start back, and voice
    // switches to the network because the room now has another player.
    drop_pending_ice(player_id);
    set_voice_mode(AudioProcessManager::NETWORK);
    enable_start_button_if_applicable();
    enable_leave_button_if_applicable();
}

void LobbyScreen::process_player_leave(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    // The local player leaves a room by its own request, answered with the
    // next room's snapshot: a leave naming it would remove the own row and
    // end a link with itself.
    if (player_id == local_player_id) {
        SPDLOG_WARN("Ignoring a player-leave message of the local player {}", player_id);
        return;
    }
    drop_pending_ice(player_id);
    // The pending entry is dropped even for an unknown player; without a row, nothing else
    // changes.
    if (!has_row_or_warn(player_id, "a leave")) {
        return;
    }
    chat_line(fmt::format("{} has left the room", entry_name(entry)), false);
    players_list->remove_lobby_player(player_id);
    players_list->update_players_container_height();
    players_list->sort();
    enable_start_button_if_applicable();
    enable_leave_button_if_applicable();
    if (network_traversal_manager == nullptr) {
        return;
    }
    // With only the local row left, every agent and pending set-up goes and voice idles; otherwise
    // only the leaving player's link is closed.
    if (players_list->get_player_count() == 1) {
        network_traversal_manager->stop_ice_manager();
        pending_ice_player_ids.clear();
        set_voice_mode(AudioProcessManager::IDLE);
    } else {
        network_traversal_manager->disconnect_player(player_id);
    }
}

void LobbyScreen::process_make_owner_success(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const std::string name = entry_name(entry);
    if (!has_row_or_warn(player_id, "a new lobby owner")) {
        return;
    }
    SPDLOG_INFO("The player {} ({}) is now the lobby owner", player_id, logged_name(entry));
    // If the list cannot mark the row as owner, nothing else changes and lobby_owner keeps its
    // value.
    if (!players_list->make_lobby_owner(player_id)) {
        return;
    }
    const bool local = player_id == local_player_id;
    // The local player is owner exactly when it was the one promoted, and the owner-only controls
    // and the difficulty selector are turned on or off to match.
    lobby_owner = local;
    std::string text;
    if (local) {
        text = "You are now the lobby owner";
        players_list->enable_ownership(player_id);
    } else {
        text = fmt::format("{} is now the lobby owner", name);
        players_list->disable_ownership();
    }
    if (difficulty_selector != nullptr) {
        difficulty_selector->set_disabled(!lobby_owner);
    }
    chat_line(text, false);
    players_list->sort();
    enable_start_button_if_applicable();
}

void LobbyScreen::process_make_owner_failed(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    // The button disabled by the request comes back so the owner can try again.
    if (const auto row = find_row(player_id)) {
        SPDLOG_WARN("Failed to make the player {} the lobby owner", **row);
        (*row)->enable_make_owner_button(true);
    } else {
        SPDLOG_WARN("Failed to make the player id {} the lobby owner as they are no longer in the game", player_id);
    }
}

void LobbyScreen::process_character_changed_success(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const int32_t character_id = entry->character_id();
    if (const auto row = find_row(player_id)) {
        (*row)->set_character_id(character_id);
        SPDLOG_INFO("Updated the player's character to {}. Player: {}", character_id, **row);
    } else {
        SPDLOG_WARN("Failed to update the player's (id={}, name={}) character id to {}. Reason: player not found!",
                    player_id, logged_name(entry), character_id);
    }
}

void LobbyScreen::process_character_changed_failed(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const int32_t character_id = entry->character_id();
    SPDLOG_WARN("Failed to update the player's (id={}, name={}) character id to {}", player_id, logged_name(entry),
                character_id);
    // The row is set to the character the server reports, undoing the one the local request set;
    // without a row there is nothing to undo.
    if (const auto row = find_row(player_id)) {
        (*row)->set_character_id(character_id);
    }
}

void LobbyScreen::process_ready_success(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("Failed to ready up the player with id {} as they're no longer in the game", player_id);
        return;
    }
    const bool ready = entry->is_ready();
    SPDLOG_INFO("Received lobby player update: the player {} is {}", **row, ready ? "now ready" : "no longer ready");
    (*row)->set_is_ready(ready);
    // Only the local row has a request outstanding: its record is cleared, and its button comes
    // back if can_get_ready still allows it.
    if ((*row)->get_player_id() == local_player_id) {
        ready_before_request.reset();
        (*row)->enable_ready_button(can_get_ready())->update_ready_button_text();
    }
    enable_start_button_if_applicable();
}

void LobbyScreen::process_ready_failed(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    SPDLOG_WARN("Failed to ready up the player {}", player_id);
    if (player_id != local_player_id) {
        return;
    }
    // The server changed nothing: the row shows again what it showed before
    // the refused request. (The record of a refusal may be the request's own,
    // which carries the flag the request asked for.)
    put_back_refused_ready(ready_before_request.value_or(entry->is_ready()));
}

void LobbyScreen::put_back_refused_ready(bool ready) {
    // The record is cleared first, so when a ReadyFailed is followed by an error response for the
    // same request the row is restored once, because the error branch finds no record.
    ready_before_request.reset();
    if (const auto row = find_row(local_player_id)) {
        (*row)->enable_ready_button(can_get_ready())->set_is_ready(ready)->update_ready_button_text();
    }
    enable_start_button_if_applicable();
}

void LobbyScreen::process_kick_success(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const bool local = player_id == local_player_id;
    std::string text;
    // When the local player is the one kicked, its rows stay here until the next snapshot removes
    // the stale ones.
    if (local) {
        text = "You were kicked from the previous lobby";
        // The server puts the player in a room of its own next: nothing of
        // this room is being set up any more.
        pending_ice_player_ids.clear();
    } else {
        // For another player, the pending entry goes before the row check, as in a leave.
        drop_pending_ice(player_id);
        if (!has_row_or_warn(player_id, "a kick")) {
            return;
        }
        text = fmt::format("{} was kicked from the lobby", entry_name(entry));
        players_list->remove_lobby_player(player_id);
        players_list->update_players_container_height();
        players_list->sort();
        // Only the kicked player's link is closed.
        if (network_traversal_manager != nullptr) {
            network_traversal_manager->disconnect_player(player_id);
        }
    }
    chat_line(text, false);
    enable_start_button_if_applicable();
    enable_leave_button_if_applicable();
}

void LobbyScreen::process_kick_failed(const flatsync::LobbyPlayer* entry) {
    const int64_t player_id = entry->player_id();
    const auto row = find_row(player_id);
    if (!row) {
        SPDLOG_WARN("Failed to kick player {} with id {} from the lobby. Reason: player not found", logged_name(entry),
                    player_id);
        return;
    }
    // The row's kick button, disabled by the request, is turned back on.
    chat_line(fmt::format("Failed to kick {} from the lobby", **row), false);
    (*row)->enable_kick_button(true);
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_chat_message_received(const flatsync::ChatMessageResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a chat message without its content");
        return nullptr;
    }
    const int64_t sender = message->player_id();
    const std::string_view received = sync_events::read_string_or_empty(message->message());
    // The log shows a short escaped excerpt; the chat at most what the server relays.
    const std::string excerpt = loggable_text(received, MAX_LOGGED_CHAT_BYTES);
    // Messages from a sender without a row are dropped and only logged.
    if (const auto row = find_row(sender)) {
        SPDLOG_INFO("Received a message '{}' of length {} from player: {}", excerpt, received.size(), **row);
        // utf8_prefix drops a character split by MAX_CHAT_MESSAGE_BYTES whole instead of showing
        // half of it.
        chat_line(fmt::format("{}: {}", GDStringUtil::to_string((*row)->get_player_name()),
                              utf8_prefix(received, MAX_CHAT_MESSAGE_BYTES)),
                  false);
    } else {
        SPDLOG_WARN("Received a message '{}' of length {} from a non-existent player id: {}. Ignoring the message.",
                    excerpt, received.size(), sender);
    }
    return nullptr;
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_difficulty_changed(const flatsync::DifficultyChangedResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a difficulty change without its value");
        return nullptr;
    }
    const int32_t value = message->difficulty();
    SPDLOG_INFO("Updated game difficulty to {}", difficulty_name(value));
    select_difficulty(value);
    // The selector comes back here for the owner after on_difficulty_changed disabled it.
    if (difficulty_selector != nullptr) {
        difficulty_selector->set_disabled(!lobby_owner);
    }
    // The new value is compared with the stored one before overwriting it. The owner, who stored
    // its choice when sending, gets no chat line for its own change, while other players do. For
    // example, when the owner picks 2, difficulty is already 2 when the echo of 2 arrives.
    if (value != difficulty) {
        chat_line(fmt::format("The game difficulty is now set on {} mode", difficulty_name(value)), false);
    }
    difficulty = value;
    return nullptr;
}

std::unique_ptr<sync_events::SyncEvent> LobbyScreen::process_error_request(const flatsync::ResponseError* message) {
    // A null message falls back to no request type and Validator_UNKNOWN, so only the generic
    // title and get_error_message's text for that validator are shown.
    const flatsync::SYNC_MESSAGE_TYPE request_type =
        message == nullptr ? flatsync::SYNC_MESSAGE_TYPE_NONE : sync_events::read_request_type(*message);
    const flatsync::Validator validator = message == nullptr ? flatsync::Validator_UNKNOWN : message->validator();
    const char* title = "An error occurred.";
    switch (request_type) {
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM:
        title = "Failed to join the game game.";
        // A refused join or play-again ends the join the screen was waiting on, just as a snapshot
        // that cannot be shown does.
        end_refused_join();
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN:
        end_refused_join();
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM:
        title = "Failed to leave the game room.";
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE:
        title = "Failed to update player in game room.";
        // A refusal of the ready change without its ReadyFailed record: the
        // row goes back all the same (a later Ready record would set it again).
        if (ready_before_request) {
            put_back_refused_ready(*ready_before_request);
        }
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE:
        title = "Failed to send chat message.";
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED:
        title = "Failed to change the game difficulty.";
        break;
    case flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME:
        // Undoes the lock and the flag set by on_request_start_game, so the start can be tried
        // again.
        starting_game = false;
        lock_ui(false);
        title = "Failed to start the game.";
        break;
    default:
        break;
    }
    // Every error response writes two chat lines, the title and then the reason.
    const std::string text = get_error_message(validator);
    chat_line(title, true);
    chat_line(text, true);
    SPDLOG_ERROR("Received an error response for request type: {}. Validator: {}. Message: {} {}",
                 sync_events::enum_name(request_type), sync_events::enum_name(validator), title, text);
    return nullptr;
}

std::string LobbyScreen::get_error_message(flatsync::Validator validator) {
    // Matched on the validator's raw number, so these cases depend on the numeric values of the
    // Validator enum; any other value gets "Unknown error."
    switch (static_cast<uint8_t>(validator)) {
    case 1:
        return "You are not authenticated.";
    case 2:
        return "Action must be performed against yourself.";
    case 3:
        return "Action must not be performed against yourself.";
    case 4:
        return "You are banned.";
    case 5:
        return "You are not the lobby owner.";
    case 6:
        return "Target player must not be the lobby owner.";
    case 7:
        return "Request expired.";
    case 8:
        return "Invalid network credentials.";
    case 9:
        return "Missing joining player.";
    case 10:
        return "The game room doesn't exist.";
    case 11:
        return "The game room is not in a valid state.";
    case 12:
        return "Player is not in a valid state.";
    case 13:
        return "Not everyone is ready.";
    case 14:
        return "You are already in the game room.";
    case 15:
        return "The game room is full.";
    case 16:
        // The server's two chat rules: the size of a line, and its rate.
        return "The message must be 1 to 512 bytes of text, and you can send 10 lines at once, then one every half "
               "second.";
    default:
        return "Unknown error.";
    }
}
