#pragma once

#include "multiplayer/juice/ice_manager.hpp"
#include "screen_ui/common/typing_flag.hpp"
#include "sync_message_generated.h"
#include "util/loggable_text.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

class GameSessionData;
class GameSyncCoordinator;
class LobbyChatInterface;
class LobbyPlayer;
class LobbyPlayersList;
class LobbyRoomConnector;
class MicToggle;
class NetworkTraversalManager;
class OsAPI;
class Settings;
class SyncManager;
class VoiceChat;

namespace godot {
class Button;
class Label;
class OptionButton;
class String;
} // namespace godot

namespace sync_events {
class SyncEvent;
}

// The lobby: connects to the sync server, authenticates the player, puts it in
// a room, shows and changes the room (players, owner, ready, characters, chat,
// difficulty), sets up an ICE link with every other player and starts the
// match. Every received sync message goes through `process_sync_request` to
// one handler, which returns the reply to send, if any; the user's actions
// send their requests themselves.
//
// Threads: everything runs on the main thread except the two ICE callbacks
// (`ice_candidate_gathering_complete`, `ice_candidate_state_changed`), which
// run on an ICE agent's thread with the ICE manager's lock held and only post
// a deferred call carrying copies of their arguments. The screen installs them
// in _ready and gives the ICE callbacks back to the coordinator in _exit_tree,
// so no deferred call is posted for a screen that has left the tree (and the
// engine drops one aimed at a freed screen).
class LobbyScreen : public godot::Control {
    GDCLASS(LobbyScreen, godot::Control)

public:
    static constexpr const char* HOME_SCENE = "res://screens/HomeScreen.tscn";
    static constexpr const char* GAME_SCENE = "res://screens/GameScreen.tscn";
    // The version of the sync protocol this build speaks, unless the debug
    // property file names another ("game.version").
    static constexpr const char* GAME_VERSION = "20240213";
    // A playback or capture level at or above this shows the player speaking.
    static constexpr float SPEAKING_LEVEL = 0.002f;
    // The players a game room holds (the sync server's rooms and the game
    // scene's spawn points are made for this many). A room message that lists
    // more, or an ICE set-up that would link with more, is refused.
    static constexpr uint32_t ROOM_SIZE = 4;
    // The longest chat message the sync server relays; a longer received one
    // is cut to this many bytes.
    static constexpr size_t MAX_CHAT_MESSAGE_BYTES = 512;
    // A chat message in a log line: at most this many of its bytes, escaped,
    // as every other text from the server (names, room keys) is.
    static constexpr size_t MAX_LOGGED_CHAT_BYTES = MAX_LOGGED_TEXT_BYTES;

    LobbyScreen();
    ~LobbyScreen() override;

    void _enter_tree() override;
    void _ready() override;
    void _exit_tree() override;
    void _process(double delta) override;
    void _input(const godot::Ref<godot::InputEvent>& event) override;

    // Queries.
    bool is_authenticated() const { return local_player_id > 0; }
    bool is_lobby_owner() const { return lobby_owner; }
    bool game_is_up_to_date() const { return version_accepted; }
    int32_t get_level() const { return 1; }
    int64_t get_local_player_id() const { return local_player_id; }
    int32_t get_difficulty() const { return difficulty; }
    const std::unordered_set<int64_t>& get_pending_ice_player_ids() const { return pending_ice_player_ids; }
    // The local player was let into a room with others and its ICE set-up
    // has not finished: its ready button stays unusable until it has.
    bool is_own_join_pending() const { return own_join_pending; }
    static bool is_speaking_level(float level) { return level >= SPEAKING_LEVEL; }

    // Connection states and the rules for the buttons.
    void set_loading();
    void set_online();
    void set_offline();
    void set_game_is_outdated();
    // Locked: exit, start, rows, room bar and difficulty unusable. Unlocked:
    // the exit button and room bar usable, and the start, leave, row and
    // difficulty rules applied again.
    void lock_ui(bool locked);
    void enable_start_button_if_applicable();
    void enable_leave_button_if_applicable();
    // The row buttons as ownership and locality allow them.
    void apply_row_rules();
    void update_player_mic_statuses();

    // Sync signal handlers (bound).
    void sync_on_connect();
    void sync_on_message(const godot::PackedByteArray& message);
    void sync_on_error(const godot::String& error);
    void sync_on_close();

    // The dispatcher: the reply to a verified message, or nothing.
    std::unique_ptr<sync_events::SyncEvent> process_sync_request(const flatsync::SyncMessage& message);

    // Welcome, authentication, the move to the game, voice.
    std::unique_ptr<sync_events::SyncEvent> process_welcome_message(const flatsync::WelcomeResponse* message);
    std::unique_ptr<sync_events::SyncEvent>
    process_authenticate_response(const flatsync::AuthenticatePlayerResponse* message);
    std::unique_ptr<sync_events::SyncEvent>
    process_move_to_game_screen(const flatsync::MoveToGameScreenResponse* message);
    godot::String get_username() const;
    std::unique_ptr<sync_events::SyncEvent> generate_authentication_request() const;
    void initialise_voice_chat();
    void start_mic_capture();
    void start_playback_device();
    // The version the build expects of the server.
    static std::string expected_version();

    // ICE set-up.
    bool create_nat_stream(int64_t player_id, int64_t ice_request_id);
    std::unique_ptr<sync_events::SyncEvent>
    process_create_ice_streams(const flatsync::CreateICEStreamsResponse* message);
    std::unique_ptr<sync_events::SyncEvent>
    process_player_is_about_to_join(const flatsync::PlayerIsAboutToJoinResponse* message);
    std::unique_ptr<sync_events::SyncEvent>
    process_connect_ice_players(const flatsync::IceConnectPlayersResponse* message);
    void process_ice_player_failed_to_join_game_room(const flatsync::IcePlayerFailedToJoinGameRoomResponse* message);
    // ICE agent threads: post the main-thread half.
    void ice_candidate_gathering_complete(int64_t player_id, int64_t ice_request_id, bool success);
    void ice_candidate_state_changed(int64_t player_id, int64_t ice_request_id, ICEConnectionState state);
    // Main thread (bound, reached by the deferred calls).
    void gd_ice_candidate_gathering_complete(int64_t player_id, int64_t ice_request_id, bool success);
    void gd_ice_candidate_state_changed(int64_t player_id, int64_t ice_request_id, int32_t state);

    // Room state.
    std::unique_ptr<sync_events::SyncEvent>
    process_game_room_snapshot(const flatsync::GameRoomSnapshotResponse* message);
    LobbyPlayer* populate_lobby_player(const flatsync::LobbyPlayer* entry, LobbyPlayer* row) const;
    std::unique_ptr<sync_events::SyncEvent>
    process_game_room_player_changed(const flatsync::GameRoomPlayerStateChangedResponse* message);
    void process_player_joined(const flatsync::LobbyPlayer* entry);
    void process_player_leave(const flatsync::LobbyPlayer* entry);
    void process_make_owner_success(const flatsync::LobbyPlayer* entry);
    void process_make_owner_failed(const flatsync::LobbyPlayer* entry);
    void process_character_changed_success(const flatsync::LobbyPlayer* entry);
    void process_character_changed_failed(const flatsync::LobbyPlayer* entry);
    void process_ready_success(const flatsync::LobbyPlayer* entry);
    void process_ready_failed(const flatsync::LobbyPlayer* entry);
    void process_kick_success(const flatsync::LobbyPlayer* entry);
    void process_kick_failed(const flatsync::LobbyPlayer* entry);
    std::unique_ptr<sync_events::SyncEvent> process_chat_message_received(const flatsync::ChatMessageResponse* message);
    std::unique_ptr<sync_events::SyncEvent>
    process_difficulty_changed(const flatsync::DifficultyChangedResponse* message);
    std::unique_ptr<sync_events::SyncEvent> process_error_request(const flatsync::ResponseError* message);
    static std::string get_error_message(flatsync::Validator validator);
    static const char* difficulty_name(int32_t difficulty);

    // The user's requests (bound).
    void on_request_join_room(const godot::String& room_key);
    void on_request_leave_room();
    void on_request_kick_player(int64_t player_id);
    void on_request_ready_player(int64_t player_id);
    void on_request_make_owner_player(int64_t player_id);
    void on_request_change_character(int64_t player_id, int32_t character_id);
    void on_player_microphone_volume_changed(int64_t player_id, float mic_volume);
    void on_request_send_message(const godot::String& message);
    // "signal_is_focus_typing" of the room bar and of the chat, each its own
    // field of the typing flag.
    void on_typing(bool is_typing);
    void on_chat_typing(bool is_typing);
    void on_difficulty_changed(int32_t index);
    void on_request_start_game();
    void on_request_exit();
    void on_mic_toggled(bool is_enabled);
    bool request_game_room_player_state_change(const LobbyPlayer* row, flatsync::GameRoomPlayerRequestChange change);

protected:
    static void _bind_methods();

private:
    // The exit, difficulty and start buttons of a connection state.
    void reset_bottom_bar(bool usable);
    // The typing state of one text field; the microphone key is ignored while
    // any field is typed in.
    void apply_typing(uint64_t field, bool is_typing);
    // Puts a chat line (error lines in red).
    void chat_line(const std::string& text, bool is_error) const;
    void set_voice_mode(int32_t mode) const;
    void select_difficulty(int32_t index) const;
    // The row with that id, if the list has one.
    std::optional<LobbyPlayer*> find_row(int64_t player_id) const;
    // A state change about a player with no row: warned about and ignored.
    bool has_row_or_warn(int64_t player_id, const char* change) const;
    void drop_pending_ice(int64_t player_id);
    // The local row's ready button is usable: the local player's join is complete.
    bool can_get_ready() const { return !own_join_pending; }
    // A refused join: by key, the bar shows the room the player is still in
    // again; with no room shown (the new room after authentication, or play
    // again), the connected screen without a room, so that the player can
    // join by key or leave.
    void end_refused_join();
    // The connected state without a room: exit and the room bar usable.
    void show_no_room();
    // A join by key on its way: the room stays shown, the bar and the status
    // say that another room is being joined.
    void show_joining();
    // The server refused the local player's ready change: the row shows the
    // flag it has on the server (`ready`) and its ready button is usable again.
    void put_back_refused_ready(bool ready);

    SyncManager* sync_manager = nullptr;
    NetworkTraversalManager* network_traversal_manager = nullptr;
    GameSyncCoordinator* game_sync_coordinator = nullptr;
    LobbyRoomConnector* room_connector = nullptr;
    godot::Label* player_name_label = nullptr;
    godot::Label* player_level_label = nullptr;
    MicToggle* mic_toggle = nullptr;
    godot::Label* status_label = nullptr;
    godot::Button* exit_button = nullptr;
    godot::OptionButton* difficulty_selector = nullptr;
    godot::Button* start_button = nullptr;
    LobbyPlayersList* players_list = nullptr;
    LobbyChatInterface* chat = nullptr;
    std::unique_ptr<OsAPI> os_api;
    bool version_accepted = true;
    int64_t local_player_id = 0;
    bool lobby_owner = true;
    int32_t difficulty = 1;
    GameSessionData* game_session_data = nullptr;
    std::unordered_set<int64_t> pending_ice_player_ids;
    Settings* settings = nullptr;
    VoiceChat* voice_chat = nullptr;
    TypingFlag typing_flag;
    // What the lobby waits for from the server to show a room.
    enum class RoomRequest {
        NONE,
        // After authentication: a new room, or the room again after a match
        // (play again). No room is shown meanwhile.
        NEW_ROOM,
        // A join by key: the room the player is in stays shown, the room bar
        // is marked as joining, until the joined room's snapshot (or a refusal).
        JOIN_BY_KEY,
    };
    RoomRequest room_request = RoomRequest::NONE;
    bool own_join_pending = false;
    // The local row's ready flag before its ready request, while the request
    // waits for the server's answer; a refusal puts it back.
    std::optional<bool> ready_before_request;
    // The start request was sent and the screen locked until the server answers.
    bool starting_game = false;
};
