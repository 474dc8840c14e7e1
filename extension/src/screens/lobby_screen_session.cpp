// The lobby's first exchanges with the sync server (welcome, authentication),
// the move to the game, and the voice devices and microphone controls.
#include "screens/lobby_screen.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "os_api/os_api.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/game_player.hpp"
#include "screens/loading_screen.hpp"
#include "shared/debug_config/game_debug_config.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"
#include "util/gd_string_util.hpp"
#include "util/loggable_text.hpp"
#include "util/random_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/scene_tree.hpp>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

std::string LobbyScreen::expected_version() {
    return GameDebugConfig::get_instance().get<std::string>("game.version", GAME_VERSION);
}

std::unique_ptr<sync_events::SyncEvent> LobbyScreen::process_welcome_message(const flatsync::WelcomeResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a welcome message without its content");
        return nullptr;
    }
    const std::string version(sync_events::read_string_or_empty(message->version()));
    const std::string expected = expected_version();
    if (version != expected) {
        version_accepted = false;
        SPDLOG_ERROR("Game version is outdated. Current version: {}. Sync version: {}", expected,
                     loggable_text(version));
        if (sync_manager != nullptr) {
            sync_manager->close();
        }
        set_game_is_outdated();
        return nullptr;
    }
    version_accepted = true;
    SPDLOG_INFO("Connected to Sync services version {}", loggable_text(version));
    initialise_voice_chat();
    return generate_authentication_request();
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_authenticate_response(const flatsync::AuthenticatePlayerResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring an authentication response without its player id");
        return nullptr;
    }
    local_player_id = message->player_id();
    SPDLOG_INFO("Received authentication response with player id: {}", local_player_id);
    const bool play_again = game_session_data != nullptr && game_session_data->reset_play_again();
    // The answer is the room's snapshot, or an error that leaves the player without a room.
    room_request = RoomRequest::NEW_ROOM;
    if (play_again) {
        SPDLOG_INFO("Sending a play again request");
        return std::make_unique<sync_events::PlayAgainRequest>();
    }
    SPDLOG_INFO("Sending a request to join a new, fresh room");
    // A new room writes no key, so a reference to this static empty text is enough.
    static const std::string no_key;
    return std::make_unique<sync_events::JoinGameRoomRequest>(true, no_key);
}

std::unique_ptr<sync_events::SyncEvent>
LobbyScreen::process_move_to_game_screen(const flatsync::MoveToGameScreenResponse* message) {
    if (message == nullptr) {
        SPDLOG_WARN("Ignoring a move to the game without its players");
        return nullptr;
    }
    const bool started_here = starting_game;
    starting_game = false;
    const uint32_t count = sync_events::read_length(message->players());
    if (count > ROOM_SIZE) {
        SPDLOG_ERROR("Refusing a move to the game with {} players: a room holds {}", count, ROOM_SIZE);
        if (started_here) {
            lock_ui(false);
        }
        return nullptr;
    }
    if (game_session_data != nullptr) {
        game_session_data->clear();
        if (const auto* players = message->players()) {
            for (const flatsync::GamePlayer* entry : *players) {
                if (entry == nullptr) {
                    continue;
                }
                const GamePlayer player = GamePlayer::from(*entry);
                if (player.get_player_id() == local_player_id) {
                    game_session_data->set_is_lobby_owner(player.is_lobby_owner());
                    SPDLOG_INFO("Moving to the game screen as player {} at spawn index {}", local_player_id,
                                player.get_spawn_index());
                }
                game_session_data->add_player(player);
            }
        }
        game_session_data->set_difficulty(message->difficulty()).set_local_player_id(local_player_id);
    }
    LoadingScreen::switch_scene(GAME_SCENE, get_tree());
    return nullptr;
}

godot::String LobbyScreen::get_username() const {
    const std::optional<std::string> name = os_api ? os_api->get_user_name() : std::nullopt;
    if (name && !name->empty()) {
        return GDStringUtil::to_string(*name);
    }
    // Drawn once per process (thread-safe initialisation), so every screen shows the same name.
    static const std::string fallback = fmt::format("Player_{}", RandomUtil::get_instance()->randui_range(100, 999));
    SPDLOG_WARN("Failed to get the username of the machine. Using random username: {}", fallback);
    return GDStringUtil::to_string(fallback);
}

std::unique_ptr<sync_events::SyncEvent> LobbyScreen::generate_authentication_request() const {
    return std::make_unique<sync_events::AuthenticationRequest>(GDStringUtil::to_string(get_username()), get_level());
}

void LobbyScreen::initialise_voice_chat() {
    if (settings == nullptr || voice_chat == nullptr) {
        return;
    }
    if (!settings->is_voice_chat_enabled()) {
        SPDLOG_INFO("Voice chat is disabled");
        return;
    }
    const auto [capture_index, capture_name] = settings->get_preferred_capture_device();
    SPDLOG_INFO("Voice chat is enabled on capture device index: {} and device: {}", capture_index, capture_name);
    if (!voice_chat->update_device_info()) {
        SPDLOG_ERROR("Failed to update audio devices info");
        return;
    }
    start_mic_capture();
    start_playback_device();
}

void LobbyScreen::start_mic_capture() {
    if (settings == nullptr || voice_chat == nullptr) {
        return;
    }
    auto [index, name] = settings->get_preferred_capture_device();
    if (voice_chat->has_capture_device(index, name)) {
        SPDLOG_INFO("Capture device '{}' is available at index {}", name, index);
    } else if (const auto fallback = voice_chat->get_default_capture_device()) {
        SPDLOG_WARN("Capture device '{}' at index {} is not available. Using default device: '{}' at index {}", name,
                    index, fallback->second, fallback->first);
        index = fallback->first;
        name = fallback->second;
    }
    if (voice_chat->start_capture_device(index)) {
        SPDLOG_INFO("Successfully started capture device: {} at index {}", name, index);
    } else {
        SPDLOG_ERROR("Failed to start capture device: {} at index {}", name, index);
    }
}

void LobbyScreen::start_playback_device() {
    if (settings == nullptr || voice_chat == nullptr) {
        return;
    }
    auto [index, name] = settings->get_preferred_playback_device();
    if (voice_chat->has_playback_device(index, name)) {
        SPDLOG_INFO("Playback device '{}' is available at index {}", name, index);
    } else if (const auto fallback = voice_chat->get_default_playback_device()) {
        SPDLOG_WARN("Playback device '{}' at index {} is not available. Using default device: '{}' at index {}", name,
                    index, fallback->second, fallback->first);
        index = fallback->first;
        name = fallback->second;
    }
    if (voice_chat->start_playback_device(index)) {
        SPDLOG_INFO("Successfully started playback device: {} at index {}", name, index);
    } else {
        SPDLOG_ERROR("Failed to start playback device: {} at index {}", name, index);
    }
}

void LobbyScreen::on_mic_toggled(bool is_enabled) {
    if (voice_chat != nullptr) {
        voice_chat->set_process_capture_data(is_enabled);
    }
}

// Each field is known by its relaying widget's instance id.
void LobbyScreen::on_typing(bool is_typing) {
    apply_typing(room_connector != nullptr ? room_connector->get_instance_id() : 1, is_typing);
}

void LobbyScreen::on_chat_typing(bool is_typing) {
    apply_typing(chat != nullptr ? chat->get_instance_id() : 2, is_typing);
}

void LobbyScreen::apply_typing(uint64_t field, bool is_typing) {
    const bool typing = typing_flag.set(field, is_typing);
    if (mic_toggle == nullptr) {
        return;
    }
    if (typing) {
        mic_toggle->set_holding_down_voice_chat_key(false);
    }
    mic_toggle->set_process_mic_keybinding_shortcut(typing);
    mic_toggle->toggle_changed();
}

void LobbyScreen::on_player_microphone_volume_changed(int64_t player_id, float mic_volume) {
    if (voice_chat == nullptr) {
        return;
    }
    if (player_id == local_player_id) {
        voice_chat->set_mic_boost(mic_volume);
    }
    voice_chat->set_volume_boost(player_id, mic_volume);
}
