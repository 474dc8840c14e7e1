#pragma once

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/log_capture.hpp"
#include "multiplayer/juice/ice_manager.hpp"
#include "sync/websocket_client/websocket_client.hpp"
#include "sync_message_generated.h"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/option_button.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class GameSessionData;
class LobbyChatInterface;
class LobbyPlayer;
class LobbyPlayersList;
class LobbyRoomConnector;
class LobbyScreen;
class MicToggle;
class NetworkTraversalManager;
class Settings;
class SyncManager;
class VoiceChat;

namespace lobby_test {

// The sync connection as the lobby sees it, recording what the lobby sends.
// Main thread only: the lobby sends from the main thread.
class RecordingClient : public WebsocketClient {
public:
    explicit RecordingClient(bool p_connected) : connected(p_connected) {}
    void start() override {}
    bool is_connected() const override { return connected; }
    void blocking_stop() override { connected = false; }
    void send(const std::string_view& message) override { sent.emplace_back(message); }

    bool connected;
    std::vector<std::string> sent;
};

// An ICE transport without agents, scripted by the test: which streams can be
// made, what each player's description and stream id are, which remote
// descriptions are taken; it records the options of every stream made and
// delivers events as an agent's thread would (under the callbacks' lock).
class ScriptedIce final : public ICEManager {
public:
    ScriptedIce(const ICEGatheringCompleteCallback& gathering, const ICEStateChangedCallback& state,
                const ICEMessageCallback& message);

    void deliver_gathering(int64_t player_id, int64_t stream_id, bool success);
    void deliver_state(int64_t player_id, int64_t stream_id, ICEConnectionState state);

    bool static_init() override { return true; }
    bool create_stream(const ICEOptions& options) override;
    void stop() override;
    void static_close() override {}
    std::optional<std::string> get_ice_sdp_string(int64_t player_id) const override;
    std::optional<int64_t> get_stream_id(int64_t player_id) const override;
    bool connect_ice_player(int64_t player_id, const char* remote_sdp) override;
    bool broadcast(const std::pair<const uint8_t*, uint32_t>&) override { return true; }
    bool disconnect_player(int64_t player_id) override;
    void change_callbacks(const std::function<void()>& change) override;

    // Script.
    std::set<int64_t> refuse_streams;
    std::set<int64_t> refuse_descriptions;
    std::map<int64_t, std::string> descriptions;
    // Record.
    std::vector<ICEOptions> created;
    std::map<int64_t, int64_t> agents; // player id -> stream id
    std::vector<int64_t> disconnected;
    std::vector<std::pair<int64_t, std::string>> remote;
    int stops = 0;

private:
    std::mutex callbacks_mutex;
};

// The lobby scene on the game project with the project's services under
// /root, SDL's silent audio driver, a recording sync connection and a
// scripted ICE transport.
class LobbyTest : public brondavel_test::EngineTest {
public:
    static constexpr const char* LOBBY = "res://screens/LobbyScreen.tscn";

    void SetUp() override;
    void TearDown() override;
    // Puts the real loopback transport back in place of the scripted one.
    void use_default_ice();

    // Shows the lobby; with a connection the lobby authenticates over it at once.
    LobbyScreen* show_lobby(bool connected = true);
    // Hands the lobby one received frame, as the sync manager's signal does.
    void receive(const std::string& bytes);
    // A lobby that is authenticated as `local_id` and in room "ROOM01" with
    // the players, its own join complete.
    struct Member {
        int64_t id;
        std::string name;
        bool owner = false;
        bool ready = false;
        int32_t character = 0;
    };
    LobbyScreen* lobby_in_room(int64_t local_id, const std::vector<Member>& members, bool local_owner);

    // What the lobby sent since the last call, one line each (see describe()).
    std::vector<std::string> take_sent();
    static std::string describe(const std::string& request);

    // The chat's lines, "E:" before an error line.
    std::vector<std::string> chat_lines() const;
    // The newest line; empty without one.
    std::string last_chat_line() const;
    std::string status_text() const;
    godot::Color status_colour() const;
    std::vector<int64_t> row_ids() const;
    LobbyPlayer* row(int64_t id) const;
    // Whether a row's button (by its path under the row) takes presses.
    static bool usable(LobbyPlayer* row, const char* button);

    godot::Button* button(const char* path) const;
    godot::OptionButton* difficulty_selector() const;
    LobbyPlayersList* players_list() const;
    LobbyRoomConnector* room_connector() const;
    LobbyChatInterface* chat() const;
    MicToggle* mic_toggle() const;
    godot::Label* label(const char* path) const;

    static SyncManager* sync_manager();
    static NetworkTraversalManager* traversal_manager();
    static GameSessionData* session_data();
    static Settings* settings();
    static VoiceChat* voice_chat();
    static std::filesystem::path user_dir();

    static brondavel_test::LogCapture& shared_log();
    brondavel_test::LogCapture& log = shared_log();

    LobbyScreen* lobby = nullptr;
    std::shared_ptr<RecordingClient> client;
    ScriptedIce* ice = nullptr;
};

} // namespace lobby_test
