#include "screens/lobby_screen.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "os_api/os_api.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/loading_screen.hpp"
#include "sync/sync_events/sync_event.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <spdlog/spdlog.h>

using godot::NodePath;

namespace {

const char* const DIFFICULTY_ITEMS[] = {"Easy", "Medium", "Hard"};

} // namespace

LobbyScreen::LobbyScreen() : os_api(OsAPIFactory::get_os_api()) {}

LobbyScreen::~LobbyScreen() = default;

void LobbyScreen::_bind_methods() {
    GDBind::method<&LobbyScreen::sync_on_connect>();
    GDBind::method<&LobbyScreen::sync_on_message>("message");
    GDBind::method<&LobbyScreen::sync_on_error>("error");
    GDBind::method<&LobbyScreen::sync_on_close>();
    GDBind::method<&LobbyScreen::on_request_join_room>("room_key");
    GDBind::method<&LobbyScreen::on_request_leave_room>();
    GDBind::method<&LobbyScreen::on_request_kick_player>("player_id");
    GDBind::method<&LobbyScreen::on_request_ready_player>("player_id");
    GDBind::method<&LobbyScreen::on_request_make_owner_player>("player_id");
    GDBind::method<&LobbyScreen::on_request_change_character>("player_id", "character_id");
    GDBind::method<&LobbyScreen::on_player_microphone_volume_changed>("player_id", "mic_volume");
    GDBind::method<&LobbyScreen::on_request_send_message>("message");
    GDBind::method<&LobbyScreen::on_typing>("is_typing");
    GDBind::method<&LobbyScreen::on_chat_typing>("is_typing");
    GDBind::method<&LobbyScreen::on_difficulty_changed>("index");
    GDBind::method<&LobbyScreen::on_request_start_game>();
    GDBind::method<&LobbyScreen::on_request_exit>();
    GDBind::method<&LobbyScreen::gd_ice_candidate_gathering_complete>("player_id", "ice_request_id", "success");
    GDBind::method<&LobbyScreen::gd_ice_candidate_state_changed>("player_id", "ice_request_id", "connection_state");
    GDBind::method<&LobbyScreen::on_mic_toggled>("is_enabled");
}

void LobbyScreen::_enter_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    sync_manager = Autoloads::sync_manager(*this);
    network_traversal_manager = Autoloads::traversal_manager(*this);
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->clear_callbacks()->stop_ice_manager();
    }
    game_session_data = Autoloads::session_data(*this);
    game_sync_coordinator = Autoloads::coordinator(*this);
    settings = Autoloads::settings(*this);
    voice_chat = get_node<VoiceChat>(NodePath("/root/GlobalVoiceChat"));
    if (voice_chat != nullptr) {
        voice_chat->stop_all_devices();
        voice_chat->set_process_capture_data(false);
        voice_chat->set_audio_process_mode(AudioProcessManager::IDLE);
    }
    LoadingScreen::preload({HOME_SCENE, GAME_SCENE});
}

void LobbyScreen::_ready() {
    mic_toggle = get_node<MicToggle>(NodePath("TopBar/MicToggle"));
    if (mic_toggle != nullptr) {
        GDUtil::connect(mic_toggle, "signal_mic_capture_toggle", GDBind::callable<&LobbyScreen::on_mic_toggled>(this),
                        0);
    }
    room_connector = get_node<LobbyRoomConnector>(NodePath("TopBar/LobbyRoomConnector"));
    if (room_connector != nullptr) {
        GDUtil::connect(room_connector, "signal_is_focus_typing", GDBind::callable<&LobbyScreen::on_typing>(this), 0);
        GDUtil::connect(room_connector, "join_button_clicked",
                        GDBind::callable<&LobbyScreen::on_request_join_room>(this), 0);
        GDUtil::connect(room_connector, "leave_button_clicked",
                        GDBind::callable<&LobbyScreen::on_request_leave_room>(this), 0);
    }
    if (!GDUtil::is_editor_mode() && network_traversal_manager != nullptr) {
        if (game_sync_coordinator != nullptr) {
            game_sync_coordinator->reclaim_ice_callbacks();
        }
        network_traversal_manager
            ->set_on_candidate_gathering_complete([this](int64_t player_id, int64_t ice_request_id, bool success) {
                ice_candidate_gathering_complete(player_id, ice_request_id, success);
            })
            ->set_on_candidate_state_changed(
                [this](int64_t player_id, int64_t ice_request_id, ICEConnectionState state) {
                    ice_candidate_state_changed(player_id, ice_request_id, state);
                });
    }
    player_name_label = get_node<godot::Label>(NodePath("TopBar/PlayerNameLabel"));
    player_level_label = get_node<godot::Label>(NodePath("TopBar/PlayerLevel"));
    status_label = get_node<godot::Label>(NodePath("BottomBar/ConnectionStatusLabel"));
    exit_button = get_node<godot::Button>(NodePath("BottomBar/ExitButton"));
    if (exit_button != nullptr) {
        GDUtil::connect(exit_button, "pressed", GDBind::callable<&LobbyScreen::on_request_exit>(this), 0);
    }
    difficulty_selector = get_node<godot::OptionButton>(NodePath("BottomBar/DifficultySelector"));
    if (difficulty_selector != nullptr) {
        // The scene format keeps no items: the three difficulties are added here.
        if (difficulty_selector->get_item_count() == 0) {
            for (const char* item : DIFFICULTY_ITEMS) {
                difficulty_selector->add_item(item);
            }
        }
        GDUtil::connect(difficulty_selector, "item_selected",
                        GDBind::callable<&LobbyScreen::on_difficulty_changed>(this), 0);
    }
    start_button = get_node<godot::Button>(NodePath("BottomBar/StartButton"));
    if (start_button != nullptr) {
        GDUtil::connect(start_button, "pressed", GDBind::callable<&LobbyScreen::on_request_start_game>(this), 0);
    }
    players_list = get_node<LobbyPlayersList>(NodePath("LobbyPlayersScrollContainer/LobbyPlayersList"));
    if (players_list != nullptr) {
        GDUtil::connect(players_list, "kick_button_pressed",
                        GDBind::callable<&LobbyScreen::on_request_kick_player>(this), 0);
        GDUtil::connect(players_list, "ready_button_pressed",
                        GDBind::callable<&LobbyScreen::on_request_ready_player>(this), 0);
        GDUtil::connect(players_list, "owner_button_pressed",
                        GDBind::callable<&LobbyScreen::on_request_make_owner_player>(this), 0);
        GDUtil::connect(players_list, "character_changed",
                        GDBind::callable<&LobbyScreen::on_request_change_character>(this), 0);
        GDUtil::connect(players_list, "mic_volume_changed",
                        GDBind::callable<&LobbyScreen::on_player_microphone_volume_changed>(this), 0);
    }
    chat = get_node<LobbyChatInterface>(NodePath("LobbyChatInterface"));
    if (chat != nullptr) {
        GDUtil::connect(chat, "signal_new_message_received",
                        GDBind::callable<&LobbyScreen::on_request_send_message>(this), 0);
        GDUtil::connect(chat, "signal_is_focus_typing", GDBind::callable<&LobbyScreen::on_chat_typing>(this), 0);
    }
    local_player_id = 0;
    set_loading();
    if (!GDUtil::is_editor_mode() && sync_manager != nullptr) {
        GDUtil::connect(sync_manager, "SYNC_CONNECTED", GDBind::callable<&LobbyScreen::sync_on_connect>(this), 0);
        GDUtil::connect(sync_manager, "SYNC_MESSAGE_RECEIVED", GDBind::callable<&LobbyScreen::sync_on_message>(this),
                        0);
        GDUtil::connect(sync_manager, "SYNC_ERROR", GDBind::callable<&LobbyScreen::sync_on_error>(this), 0);
        GDUtil::connect(sync_manager, "SYNC_DISCONNECTED", GDBind::callable<&LobbyScreen::sync_on_close>(this), 0);
        if (sync_manager->is_connected()) {
            SPDLOG_INFO("Sync service is already connected and the game is up to date. Sending authentication "
                        "request...");
            sync_manager->send(*generate_authentication_request());
            // Back from a match: no welcome comes, so the devices the screen
            // stopped on entering start here.
            initialise_voice_chat();
        } else {
            sync_manager->start();
        }
        if (game_session_data != nullptr) {
            game_session_data->clear();
        }
    }
    set_physics_process(false);
}

void LobbyScreen::_exit_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    if (game_sync_coordinator != nullptr) {
        game_sync_coordinator->reclaim_ice_callbacks();
    } else if (network_traversal_manager != nullptr) {
        network_traversal_manager->clear_callbacks();
    }
    LoadingScreen::unload({HOME_SCENE, GAME_SCENE});
}

void LobbyScreen::_process(double) {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    update_player_mic_statuses();
}

void LobbyScreen::_input(const godot::Ref<godot::InputEvent>& event) {
    if (event.is_null() || !event->is_action_pressed("ui_cancel", false, false)) {
        return;
    }
    if (exit_button != nullptr && !exit_button->is_disabled()) {
        on_request_exit();
    }
}

void LobbyScreen::on_request_exit() { LoadingScreen::switch_scene(HOME_SCENE, get_tree()); }

// Connection states.

namespace {

void show_status(godot::Label* label, const char* text, const godot::Color& colour) {
    if (label != nullptr) {
        label->set_text(text);
        label->add_theme_color_override("font_color", colour);
    }
}

} // namespace

void LobbyScreen::select_difficulty(int32_t index) const {
    if (difficulty_selector != nullptr && index >= 0 && index < difficulty_selector->get_item_count()) {
        difficulty_selector->select(index);
    }
}

// The bottom bar of each connection state: exit and difficulty usable or not,
// the middle difficulty selected, start disabled until the rules allow it.
void LobbyScreen::reset_bottom_bar(bool usable) {
    if (exit_button != nullptr) {
        exit_button->set_disabled(!usable);
    }
    if (difficulty_selector != nullptr) {
        select_difficulty(difficulty_selector->get_item_count() / 2);
        difficulty_selector->set_disabled(!usable);
    }
    if (start_button != nullptr) {
        start_button->set_disabled(true);
    }
}

void LobbyScreen::set_loading() {
    if (player_name_label != nullptr) {
        player_name_label->set_visible(false);
    }
    if (player_level_label != nullptr) {
        player_level_label->set_visible(false);
    }
    if (room_connector != nullptr) {
        room_connector->set_loading();
    }
    if (chat != nullptr) {
        chat->set_loading();
    }
    if (players_list != nullptr) {
        players_list->set_loading();
    }
    show_status(status_label, "Connecting...", GDColours::WHITE);
    reset_bottom_bar(false);
    lobby_owner = false;
}

namespace {

void show_local_labels(godot::Label* name_label, godot::Label* level_label, const godot::String& name) {
    if (name_label != nullptr) {
        name_label->set_text(name);
        name_label->set_visible(true);
    }
    if (level_label != nullptr) {
        level_label->set_text("1");
        level_label->set_visible(true);
    }
}

} // namespace

void LobbyScreen::set_online() {
    show_local_labels(player_name_label, player_level_label, get_username());
    if (room_connector != nullptr) {
        room_connector->set_online();
    }
    if (chat != nullptr) {
        chat->set_online();
    }
    if (players_list != nullptr) {
        players_list->set_online();
    }
    show_status(status_label, "CONNECTED", GDColours::GREEN);
    reset_bottom_bar(true);
    lobby_owner = false;
}

void LobbyScreen::set_offline() {
    const godot::String name = get_username();
    show_local_labels(player_name_label, player_level_label, name);
    if (room_connector != nullptr) {
        room_connector->set_offline();
    }
    if (chat != nullptr) {
        chat->set_offline();
    }
    if (players_list != nullptr) {
        players_list->set_offline(name, get_level());
    }
    show_status(status_label, "DISCONNECTED", GDColours::RED);
    reset_bottom_bar(true);
    lobby_owner = true;
    local_player_id = 0;
    // Nothing is being set up without a connection, and no request waits for an answer.
    pending_ice_player_ids.clear();
    room_request = RoomRequest::NONE;
    own_join_pending = false;
    ready_before_request.reset();
    starting_game = false;
    chat_line("You are offline", true);
}

void LobbyScreen::show_joining() {
    if (room_connector != nullptr) {
        room_connector->set_loading();
    }
    show_status(status_label, "Connecting...", GDColours::WHITE);
    enable_start_button_if_applicable();
}

void LobbyScreen::show_no_room() {
    set_online();
    if (difficulty_selector != nullptr) {
        difficulty_selector->set_disabled(!lobby_owner);
    }
    enable_leave_button_if_applicable();
    enable_start_button_if_applicable();
}

void LobbyScreen::end_refused_join() {
    const RoomRequest refused = room_request;
    room_request = RoomRequest::NONE;
    if (refused == RoomRequest::NEW_ROOM) {
        show_no_room();
        return;
    }
    if (refused != RoomRequest::JOIN_BY_KEY) {
        return;
    }
    // The player is still in the room the screen shows: only the bar and the
    // status were marked as joining.
    if (room_connector != nullptr) {
        const godot::String key = GDStringUtil::to_string(room_connector->get_game_room_key());
        room_connector->set_online()->set_game_room_key(key);
    }
    show_status(status_label, "CONNECTED", GDColours::GREEN);
    enable_leave_button_if_applicable();
    enable_start_button_if_applicable();
}

void LobbyScreen::set_game_is_outdated() {
    set_offline();
    if (status_label != nullptr) {
        status_label->set_text("Please update your game to play online");
    }
}

void LobbyScreen::lock_ui(bool locked) {
    if (exit_button != nullptr) {
        exit_button->set_disabled(locked);
    }
    if (start_button != nullptr) {
        start_button->set_disabled(locked);
    }
    if (players_list != nullptr) {
        players_list->lock_ui(locked);
    }
    if (room_connector != nullptr) {
        room_connector->lock_ui(locked);
    }
    if (difficulty_selector != nullptr) {
        difficulty_selector->set_disabled(locked || !lobby_owner);
    }
    if (!locked) {
        apply_row_rules();
        enable_leave_button_if_applicable();
        enable_start_button_if_applicable();
    }
}

void LobbyScreen::apply_row_rules() {
    if (players_list == nullptr) {
        return;
    }
    const bool owner = lobby_owner;
    const int64_t local_id = local_player_id;
    const bool ready_usable = can_get_ready();
    players_list->for_each_player([owner, local_id, ready_usable](LobbyPlayer* row) {
        const bool local = row->is_local_authority() || row->get_player_id() == local_id;
        row->enable_kick_button(owner && !local)
            ->enable_make_owner_button(owner && !local)
            ->enable_ready_button(local && ready_usable);
    });
}

void LobbyScreen::enable_start_button_if_applicable() {
    if (start_button == nullptr) {
        return;
    }
    // Not while another room is being joined.
    const bool enabled = lobby_owner && players_list != nullptr && players_list->is_everyone_ready() &&
                         pending_ice_player_ids.empty() && room_request == RoomRequest::NONE;
    start_button->set_disabled(!enabled);
}

void LobbyScreen::enable_leave_button_if_applicable() {
    if (room_connector != nullptr && players_list != nullptr) {
        room_connector->enable_leave_button(players_list->get_player_count() > 1 && room_request == RoomRequest::NONE);
    }
}

void LobbyScreen::update_player_mic_statuses() {
    if (voice_chat == nullptr || players_list == nullptr || !voice_chat->is_initialised()) {
        return;
    }
    const VoiceChat& voice = *voice_chat;
    players_list->for_each_player([&voice](LobbyPlayer* row) {
        const float level = row->is_local_authority() ? voice.get_capture_activity_level()
                                                      : voice.get_activity_level(row->get_player_id());
        row->set_is_speaking(is_speaking_level(level));
    });
}

// Sync signals and the dispatcher.

void LobbyScreen::sync_on_connect() { SPDLOG_INFO("Successfully connected to websocket client"); }

void LobbyScreen::sync_on_error(const godot::String& error) {
    SPDLOG_ERROR("Websocket client error: {}", GDStringUtil::to_string(error));
    set_offline();
}

void LobbyScreen::sync_on_close() {
    SPDLOG_ERROR("Websocket client closed");
    set_offline();
    if (!version_accepted && status_label != nullptr) {
        status_label->set_text("Please update your game to play online");
    }
}

void LobbyScreen::sync_on_message(const godot::PackedByteArray& message) {
    if (sync_manager == nullptr) {
        return;
    }
    const auto root = SyncManager::get_sync_message(message);
    if (!root) {
        sync_manager->clear_buffer();
        return;
    }
    const std::unique_ptr<sync_events::SyncEvent> reply = process_sync_request(**root);
    if (reply) {
        sync_manager->send(*reply);
    } else {
        sync_manager->clear_buffer();
    }
}

std::unique_ptr<sync_events::SyncEvent> LobbyScreen::process_sync_request(const flatsync::SyncMessage& message) {
    using flatsync::SYNC_MESSAGE_TYPE;
    using sync_events::message_member;
    switch (message.message_type()) {
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE:
        return process_welcome_message(message_member<flatsync::WelcomeResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER:
        return process_authenticate_response(message_member<flatsync::AuthenticatePlayerResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN:
        return process_player_is_about_to_join(message_member<flatsync::PlayerIsAboutToJoinResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM:
        process_ice_player_failed_to_join_game_room(
            message_member<flatsync::IcePlayerFailedToJoinGameRoomResponse>(message));
        return nullptr;
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT:
        return process_game_room_snapshot(message_member<flatsync::GameRoomSnapshotResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS:
        return process_create_ice_streams(message_member<flatsync::CreateICEStreamsResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CONNECT_ICE_PLAYERS:
        return process_connect_ice_players(message_member<flatsync::IceConnectPlayersResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED:
        return process_game_room_player_changed(message_member<flatsync::GameRoomPlayerStateChangedResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE:
        return process_chat_message_received(message_member<flatsync::ChatMessageResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED:
        return process_difficulty_changed(message_member<flatsync::DifficultyChangedResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN:
        return process_move_to_game_screen(message_member<flatsync::MoveToGameScreenResponse>(message));
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR:
        return process_error_request(message_member<flatsync::ResponseError>(message));
    default:
        return nullptr;
    }
}

// Small helpers of the handlers.

void LobbyScreen::chat_line(const std::string& text, bool is_error) const {
    if (chat != nullptr) {
        chat->add_message(text, is_error);
    }
}

void LobbyScreen::set_voice_mode(int32_t mode) const {
    if (voice_chat != nullptr) {
        voice_chat->set_audio_process_mode(static_cast<AudioProcessManager::AudioProcessMode>(mode));
    }
}

std::optional<LobbyPlayer*> LobbyScreen::find_row(int64_t player_id) const {
    if (players_list == nullptr) {
        return std::nullopt;
    }
    return players_list->get_lobby_player(player_id);
}

bool LobbyScreen::has_row_or_warn(int64_t player_id, const char* change) const {
    if (find_row(player_id)) {
        return true;
    }
    SPDLOG_WARN("Ignoring {} for player {}: the player is not in the room", change, player_id);
    return false;
}

void LobbyScreen::drop_pending_ice(int64_t player_id) { pending_ice_player_ids.erase(player_id); }

const char* LobbyScreen::difficulty_name(int32_t value) {
    switch (value) {
    case 0:
        return "easy";
    case 1:
        return "medium";
    default:
        return "hard";
    }
}
