#include "screens/game_screen.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screens/loading_screen.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <spdlog/spdlog.h>

using namespace godot;

namespace {

// The sync handlers are bound under the names of the signals they receive.
constexpr const char* SYNC_CONNECTED = "SYNC_CONNECTED";
constexpr const char* SYNC_MESSAGE_RECEIVED = "SYNC_MESSAGE_RECEIVED";
constexpr const char* SYNC_ERROR = "SYNC_ERROR";
constexpr const char* SYNC_DISCONNECTED = "SYNC_DISCONNECTED";

} // namespace

GameScreen::GameScreen() : game_message_bus(std::make_unique<FunctionalGameMessageBus>()) {}

GameScreen::~GameScreen() = default;

void GameScreen::_bind_methods() {
    ClassDB::bind_method(D_METHOD(SYNC_CONNECTED), &GameScreen::sync_on_connect);
    ClassDB::bind_method(D_METHOD(SYNC_ERROR, "error"), &GameScreen::sync_on_error);
    ClassDB::bind_method(D_METHOD(SYNC_MESSAGE_RECEIVED, "message"), &GameScreen::sync_on_message);
    ClassDB::bind_method(D_METHOD(SYNC_DISCONNECTED), &GameScreen::sync_on_close);
    GDBind::method<&GameScreen::on_game_over_timer_tick>();
    GDBind::method<&GameScreen::on_player_disconnected>("player_id");
    GDBind::method<&GameScreen::on_mic_toggled>("is_enabled");
}

void GameScreen::_enter_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    LoadingScreen::preload({GAME_OVER_SCENE});
    sync_manager = Autoloads::sync_manager(*this);
    game_session_data = Autoloads::session_data(*this);
    signal_carrier = Autoloads::signal_carrier(*this);
    network_traversal_manager = Autoloads::traversal_manager(*this);
    voice_chat = get_node<VoiceChat>(NodePath("/root/GlobalVoiceChat"));

    if (voice_chat != nullptr) {
        if (game_session_data != nullptr && game_session_data->is_playing_online()) {
            // Captured audio is encoded and sent to the peers.
            voice_chat->set_audio_process_mode(AudioProcessManager::NETWORK);
        } else {
            voice_chat->stop_all_devices();
        }
    }
    if (signal_carrier != nullptr) {
        GDUtil::connect(signal_carrier, "signal_player_disconnected",
                        GDBind::callable<&GameScreen::on_player_disconnected>(this), 0);
    }

    // The children have not entered the tree yet: they become ready after the
    // registrations below, so every query they ask is bound by then.
    gold_manager = get_node<GoldManager>(NodePath("GoldManager"));
    enemy_manager = get_node<EnemyManager>(NodePath("EnemyManager"));
    falling_spears_manager = get_node<FallingSpearsManager>(NodePath("FallingSpearsManager"));
    heartbeat_manager = get_node<HeartbeatManager>(NodePath("HeartbeatManager"));

    register_networking_services();
    register_game_objects_with_message_bus();
    spawn_players();
}

void GameScreen::register_networking_services() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    GameSyncCoordinator* coordinator = Autoloads::coordinator(*this);
    if (coordinator != nullptr) {
        coordinator->reclaim_ice_callbacks();
        coordinator->register_observer(roman_soldier_manager);
        for_each_manager(
            [coordinator](auto* manager) { coordinator->register_sync(manager)->register_observer(manager); });
    }
    game_sync_coordinator = coordinator;

    if (sync_manager != nullptr) {
        GDUtil::connect(sync_manager, SYNC_CONNECTED, Callable(this, SYNC_CONNECTED), 0);
        GDUtil::connect(sync_manager, SYNC_MESSAGE_RECEIVED, Callable(this, SYNC_MESSAGE_RECEIVED), 0);
        GDUtil::connect(sync_manager, SYNC_ERROR, Callable(this, SYNC_ERROR), 0);
        GDUtil::connect(sync_manager, SYNC_DISCONNECTED, Callable(this, SYNC_DISCONNECTED), 0);
    }
}

void GameScreen::register_game_objects_with_message_bus() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (game_session_data != nullptr) {
        game_message_bus->register_source(game_session_data);
    }
    // Each source that asks questions is handed the bus.
    if (gold_manager != nullptr) {
        game_message_bus->register_source(gold_manager);
    }
    if (enemy_manager != nullptr) {
        game_message_bus->register_source(enemy_manager);
    }
    game_message_bus->register_source(&roman_soldier_manager);
    if (falling_spears_manager != nullptr) {
        game_message_bus->register_source(falling_spears_manager);
    }
    if (heartbeat_manager != nullptr) {
        game_message_bus->register_source(heartbeat_manager);
    }
}

void GameScreen::spawn_players() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (game_session_data == nullptr) {
        return;
    }
    Window* root = get_tree()->get_root();
    auto* spawn_points = get_node<Node3D>(NodePath("SpawnPoints"));
    const int32_t spawn_count = spawn_points != nullptr ? spawn_points->get_child_count() : 0;
    for (const auto& [player_id, player] : game_session_data->get_players()) {
        const bool is_local = player_id == game_session_data->get_local_player_id();
        // An index outside the spawn points takes the first one.
        int32_t index = player.get_spawn_index();
        if (index < 0 || index >= spawn_count) {
            index = 0;
        }
        Vector3 position;
        const auto* spawn_point = spawn_count > 0 ? Object::cast_to<Node3D>(spawn_points->get_child(index)) : nullptr;
        if (spawn_point != nullptr) {
            position = spawn_point->get_position();
        } else {
            SPDLOG_ERROR("No spawn point for player {}: the character starts at the origin", player_id);
        }

        RomanSoldier* character = roman_soldier_manager.create_roman_soldier(player_id, is_local);
        if (character == nullptr) {
            continue;
        }
        root->add_child(character);
        character->set_camera_current(is_local)->set_player_name(player.get_username());
        character->set_position(position);
        character->set_remote_position(position);
    }
}

void GameScreen::_ready() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    fps_label = get_node<Label>(NodePath("FPSCounterLabel"));
    heartbeat_manager = get_node<HeartbeatManager>(NodePath("HeartbeatManager"));
    time_remaining_label = get_node<Label>(NodePath("TimeRemainingLabel"));

    if (auto* toggle = get_node<MicToggle>(NodePath("MicToggleContainer/MicToggle"))) {
        mic_toggle = toggle->set_default_enabled(voice_chat != nullptr && voice_chat->is_process_capture_data());
        GDUtil::connect(mic_toggle, "signal_mic_capture_toggle", GDBind::callable<&GameScreen::on_mic_toggled>(this),
                        0);
    }
    game_over_timer = get_node<Timer>(NodePath("GameOverTimer"));
    if (game_over_timer != nullptr) {
        GDUtil::connect(game_over_timer, "timeout", GDBind::callable<&GameScreen::on_game_over_timer_tick>(this), 0);
    }
}

void GameScreen::_process(double) {
    if (GDUtil::is_editor_mode() || fps_label == nullptr) {
        return;
    }
    const auto fps = static_cast<int64_t>(Engine::get_singleton()->get_frames_per_second());
    fps_label->set_text("FPS: " + String::num_int64(fps));
}

void GameScreen::on_mic_toggled(bool is_enabled) {
    // The microphone is only processed (and so sent) while the toggle is on or
    // push-to-talk is held.
    if (voice_chat != nullptr) {
        voice_chat->set_process_capture_data(is_enabled);
    }
}

void GameScreen::on_game_over_timer_tick() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    const int64_t remaining = time_remaining_label != nullptr ? time_remaining_label->get_text().to_int() : 0;
    if (remaining > 1) {
        time_remaining_label->set_text(String::num_int64(remaining - 1));
        return;
    }
    // The label never shows 0: the tick that finds 1 ends the countdown.
    if (game_over_timer != nullptr) {
        game_over_timer->stop();
    }
    // The others wait for the sync server's game-over message.
    if (is_lobby_owner()) {
        end_game(GameSessionData::TIME_OVER);
    }
}

bool GameScreen::is_lobby_owner() const { return game_session_data != nullptr && game_session_data->is_lobby_owner(); }

void GameScreen::sync_on_connect() {
    SPDLOG_CRITICAL("Sync connected but no connection attempt should have been made. Ignoring...");
}

void GameScreen::sync_on_error(const String& error) {
    SPDLOG_ERROR("Synced received error: {}", GDStringUtil::to_string(error));
}

void GameScreen::sync_on_close() {
    SPDLOG_ERROR("Connection to sync services closed");
    if (game_session_data != nullptr && game_session_data->is_playing_online()) {
        SPDLOG_WARN("Stopping the game due to sync connection failure");
        end_game(GameSessionData::INTERNET_CONNECTION_LOST);
    }
}

void GameScreen::sync_on_message(const PackedByteArray& message) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    const std::optional<const flatsync::SyncMessage*> verified = SyncManager::get_sync_message(message);
    if (!verified) {
        return;
    }
    const flatsync::SyncMessage& sync_message = **verified;
    switch (sync_message.message_type()) {
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED:
        // A message without its body is ignored.
        if (const auto* response =
                sync_events::message_member<flatsync::GameRoomPlayerStateChangedResponse>(sync_message)) {
            sync_player_disconnected(*response);
        }
        break;
    case flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER:
        if (const auto* response = sync_events::message_member<flatsync::GameOverResponse>(sync_message)) {
            sync_game_over(*response);
        }
        break;
    default:
        SPDLOG_WARN("Ignoring message: {}", sync_events::enum_name(sync_message.message_type()));
        break;
    }
}

void GameScreen::sync_player_disconnected(const flatsync::GameRoomPlayerStateChangedResponse& response) {
    if (response.state() != flatsync::GameRoomPlayerState_PlayerLeave) {
        SPDLOG_WARN("Ignoring player state change message: {}", sync_events::enum_name(response.state()));
        return;
    }
    // A player-leave message without its player is ignored.
    if (response.player() == nullptr) {
        return;
    }
    const int64_t player_id = sync_events::read_player_id(response.player());
    // This machine plays on while it runs: its own character stays.
    if (game_session_data != nullptr && player_id == game_session_data->get_local_player_id()) {
        SPDLOG_WARN("Ignoring a player-leave message of the local player {}", player_id);
        return;
    }
    SPDLOG_INFO("Player disconnected (from Sync): {}", player_id);
    on_player_disconnected(player_id);
}

void GameScreen::sync_game_over(const flatsync::GameOverResponse& response) {
    const int32_t score = response.score();
    SPDLOG_INFO("Game over message received from Sync with score {}", score);
    end_game(GameSessionData::TIME_OVER, score);
}

void GameScreen::on_player_disconnected(int64_t player_id) {
    BRONDAVEL_MAIN_THREAD_ONLY();
    // Read before anything is removed.
    const int64_t lobby_owner_id = game_session_data != nullptr ? game_session_data->get_lobby_owner_id() : 0;
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->disconnect_player(player_id);
    }
    // A player reported a second time (or never spawned) has no character.
    if (!roman_soldier_manager.remove_player(player_id)) {
        return;
    }
    // Enemies that chased the player pick another target.
    if (enemy_manager != nullptr) {
        enemy_manager->player_disconnected(player_id);
    }
    if (heartbeat_manager != nullptr) {
        heartbeat_manager->player_disconnected(player_id);
    }
    if (player_id == lobby_owner_id) {
        SPDLOG_WARN("Lobby owner disconnected. Stopping the game");
        end_game(GameSessionData::HOST_DISCONNECTED);
    }
}

void GameScreen::end_game(int32_t reason, std::optional<int32_t> score) {
    // Only the ending whose switch went ahead speaks for the match: a second
    // one in the same frame (the server's game over and a lost connection)
    // leaves the reason and the score of the first.
    if (!LoadingScreen::switch_scene(GAME_OVER_SCENE, get_tree()) || game_session_data == nullptr) {
        return;
    }
    game_session_data->set_reason_for_game_finishing(static_cast<GameSessionData::REASON_FINISHED>(reason));
    if (score.has_value()) {
        game_session_data->set_game_score(*score);
    }
}

void GameScreen::_exit_tree() {
    BRONDAVEL_MAIN_THREAD_ONLY();
    if (GDUtil::is_editor_mode()) {
        return;
    }
    LoadingScreen::unload({GAME_OVER_SCENE});
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->clear_callbacks();
    }
    if (game_sync_coordinator != nullptr) {
        game_sync_coordinator->unregister_observer(roman_soldier_manager);
        for_each_manager(
            [this](auto* manager) { game_sync_coordinator->unregister_sync(manager)->unregister_observer(manager); });
    }
}
