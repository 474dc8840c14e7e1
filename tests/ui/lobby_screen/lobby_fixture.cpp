#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/ice_transport.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync_server/sync_responses.hpp"
#include "util/gd_colours.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <cstdlib>
#include <cstring>
#include <sstream>

// Reaches the manager's client.
struct SyncManagerTestAccess {
    static void set_client(SyncManager& manager, std::shared_ptr<WebsocketClient> client) {
        manager.client = std::move(client);
    }
};

namespace lobby_test {

namespace {

const brondavel_test::TempDir& user_folder() {
    // Removed when the test program exits.
    static const brondavel_test::TempDir dir("brondavel-lobby-user");
    return dir;
}

void add_autoloads_once() {
    static bool added = false;
    if (added) {
        return;
    }
    added = true;
    // Set once, before any threaded load: the loader's threads read it.
    headless::set_resource_dir(brondavel_test::game_dir());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    headless::set_user_dir(user_folder().path());
    std::string error;
    if (const auto project = headless::read_project(brondavel_test::game_dir(), error)) {
        headless::apply_input_actions(*project);
    }
    brondavel_test::add_screen_service_autoloads();
}

// A verified copy of one sent frame.
struct Verified {
    explicit Verified(const std::string& bytes) : aligned((bytes.size() + 7) / 8) {
        if (!bytes.empty()) {
            std::memcpy(aligned.data(), bytes.data(), bytes.size());
        }
        root = sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size());
    }
    std::vector<uint64_t> aligned;
    const flatsync::SyncMessage* root = nullptr;
};

std::string text(const flatbuffers::String* value) { return std::string(sync_events::read_string_or_empty(value)); }

} // namespace

// The scripted transport.

ScriptedIce::ScriptedIce(const ICEGatheringCompleteCallback& gathering, const ICEStateChangedCallback& state,
                         const ICEMessageCallback& message)
    : ICEManager(gathering, state, message) {}

void ScriptedIce::deliver_gathering(int64_t player_id, int64_t stream_id, bool success) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    on_candidate_gathering_complete(player_id, stream_id, success);
}

void ScriptedIce::deliver_state(int64_t player_id, int64_t stream_id, ICEConnectionState state) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    on_candidate_state_changed(player_id, stream_id, state);
}

bool ScriptedIce::create_stream(const ICEOptions& options) {
    created.push_back(options);
    if (refuse_streams.contains(options.player_id)) {
        return false;
    }
    agents[options.player_id] = options.stream_id;
    return true;
}

void ScriptedIce::stop() {
    ++stops;
    agents.clear();
}

std::optional<std::string> ScriptedIce::get_ice_sdp_string(int64_t player_id) const {
    const auto found = descriptions.find(player_id);
    if (!agents.contains(player_id) || found == descriptions.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<int64_t> ScriptedIce::get_stream_id(int64_t player_id) const {
    const auto found = agents.find(player_id);
    return found == agents.end() ? std::nullopt : std::optional<int64_t>(found->second);
}

bool ScriptedIce::connect_ice_player(int64_t player_id, const char* remote_sdp) {
    if (!agents.contains(player_id) || refuse_descriptions.contains(player_id)) {
        return false;
    }
    remote.emplace_back(player_id, remote_sdp);
    return true;
}

bool ScriptedIce::disconnect_player(int64_t player_id) {
    disconnected.push_back(player_id);
    return agents.erase(player_id) > 0;
}

void ScriptedIce::change_callbacks(const std::function<void()>& change) {
    std::lock_guard<std::mutex> lock(callbacks_mutex);
    change();
}

// The fixture.

brondavel_test::LogCapture& LobbyTest::shared_log() {
    static auto* capture = new brondavel_test::LogCapture();
    return *capture;
}

void LobbyTest::SetUp() {
    shared_log();
    brondavel_test::start_engine();
    headless::use_fixed_clock();
    add_autoloads_once();
    EngineTest::SetUp();
    std::filesystem::remove(user_dir() / "settings.cfg");
    settings()->clear_settings();
    session_data()->clear();
    session_data()->reset_play_again();
    ice = &NetworkTraversalManagerTestAccess::replace_ice_manager<ScriptedIce>(*traversal_manager());
    log.clear();
}

void LobbyTest::TearDown() {
    EngineTest::TearDown();
    headless::step();
    // A lobby shown without a connection started a client of its own: it is
    // stopped (its thread joined) before the next test.
    sync_manager()->close();
    headless::step();
    SyncManagerTestAccess::set_client(*sync_manager(), nullptr);
    traversal_manager()->clear_callbacks()->stop_ice_manager();
    voice_chat()->stop_all_devices();
    voice_chat()->clear();
    voice_chat()->reset_activity_levels();
    voice_chat()->set_mic_boost(1.0);
    voice_chat()->set_audio_process_mode(AudioProcessManager::IDLE);
    session_data()->clear();
    use_default_ice();
}

void LobbyTest::use_default_ice() {
    brondavel_test::use_loopback_ice(*traversal_manager());
    ice = nullptr;
}

LobbyScreen* LobbyTest::show_lobby(bool connected) {
    // A client an earlier lobby started is stopped first.
    sync_manager()->close();
    headless::step();
    client = std::make_shared<RecordingClient>(connected);
    SyncManagerTestAccess::set_client(*sync_manager(), client);
    // res:// stays where SetUp put it: the loading screen's threaded loads may still read it.
    godot::Ref<godot::PackedScene> scene = godot::ResourceLoader::get_singleton()->load(LOBBY);
    lobby = scene.is_valid() ? godot::Object::cast_to<LobbyScreen>(scene->instantiate()) : nullptr;
    if (lobby == nullptr) {
        return nullptr;
    }
    headless::root()->add_child(lobby);
    headless::tree()->set_current_scene(lobby);
    return lobby;
}

void LobbyTest::receive(const std::string& bytes) {
    godot::PackedByteArray frame;
    frame.resize(static_cast<int64_t>(bytes.size()));
    std::memcpy(frame.ptrw(), bytes.data(), bytes.size());
    lobby->sync_on_message(frame);
}

LobbyScreen* LobbyTest::lobby_in_room(int64_t local_id, const std::vector<Member>& members, bool local_owner) {
    if (show_lobby(true) == nullptr) {
        return nullptr;
    }
    receive(sync_server::SyncResponses::authenticated(local_id));
    std::vector<sync_server::SyncResponses::Player> players;
    for (const Member& member : members) {
        players.push_back({member.id, member.name, 1, member.owner, member.character, member.ready});
    }
    // A room of one as its creator gets it; a room with others as a member
    // sees it once its join is complete (a snapshot of the room it is in).
    receive(sync_server::SyncResponses::snapshot("ROOM01", 1, local_owner, players, members.size() == 1));
    take_sent();
    return lobby;
}

std::vector<std::string> LobbyTest::take_sent() {
    std::vector<std::string> lines;
    if (client) {
        for (const std::string& bytes : client->sent) {
            lines.push_back(describe(bytes));
        }
        client->sent.clear();
    }
    return lines;
}

std::string LobbyTest::describe(const std::string& request) {
    const Verified message(request);
    if (message.root == nullptr) {
        return "INVALID";
    }
    using namespace sync_events;
    std::ostringstream out;
    const flatsync::SyncMessage& root = *message.root;
    if (const auto* m = message_member<flatsync::AuthenticatePlayerRequest>(root)) {
        out << "AUTH " << text(m->username()) << " " << m->level();
    } else if (const auto* m = message_member<flatsync::JoinRoomRequest>(root)) {
        out << "JOIN " << (m->new_room() ? "new" : "key") << " '" << text(m->game_room_key()) << "'";
    } else if (const auto* m = message_member<flatsync::IceSdpStringRequest>(root)) {
        out << "SDP " << (m->success() ? "ok" : "failed") << " peer=" << read_player_id(m->stream())
            << " ice=" << m->ice_request_id() << " sdp='"
            << (m->stream() == nullptr ? std::string() : text(m->stream()->sdp())) << "'";
    } else if (const auto* m = message_member<flatsync::IceConnectionStatusRequest>(root)) {
        out << "STATUS peer=" << m->player_id() << " connected=" << m->connected() << " ice=" << m->ice_request_id();
    } else if (message_member<flatsync::LeaveRoomRequest>(root) != nullptr) {
        out << "LEAVE";
    } else if (const auto* m = message_member<flatsync::GameRoomPlayerChangeRequest>(root)) {
        out << "CHANGE " << enum_name(m->change()) << " " << read_player_id(m->player());
    } else if (const auto* m = message_member<flatsync::ChatMessageRequest>(root)) {
        out << "CHAT '" << text(m->message()) << "'";
    } else if (const auto* m = message_member<flatsync::DifficultyChangedRequest>(root)) {
        out << "DIFFICULTY " << m->difficulty();
    } else if (message_member<flatsync::StartGameRequest>(root) != nullptr) {
        out << "START";
    } else if (message_member<flatsync::PlayAgainRequest>(root) != nullptr) {
        out << "PLAY_AGAIN";
    } else {
        out << enum_name(root.message_type());
    }
    return out.str();
}

std::vector<std::string> LobbyTest::chat_lines() const {
    std::vector<std::string> lines;
    const auto* list = chat()->get_node<godot::ItemList>(godot::NodePath("ScrollContainer/ChatMessagesList"));
    for (int32_t i = 0; i < list->get_item_count(); ++i) {
        const bool error = list->get_item_custom_fg_color(i) == GDColours::RED;
        lines.push_back((error ? "E:" : "") + std::string(list->get_item_text(i).utf8().get_data()));
    }
    return lines;
}

std::string LobbyTest::last_chat_line() const {
    const std::vector<std::string> lines = chat_lines();
    return lines.empty() ? std::string() : lines.back();
}

std::string LobbyTest::status_text() const {
    return label("BottomBar/ConnectionStatusLabel")->get_text().utf8().get_data();
}

godot::Color LobbyTest::status_colour() const {
    return label("BottomBar/ConnectionStatusLabel")->get_theme_color("font_color");
}

std::vector<int64_t> LobbyTest::row_ids() const {
    std::vector<int64_t> ids;
    players_list()->for_each_player([&ids](LobbyPlayer* row) { ids.push_back(row->get_player_id()); });
    return ids;
}

LobbyPlayer* LobbyTest::row(int64_t id) const { return players_list()->get_lobby_player(id).value_or(nullptr); }

bool LobbyTest::usable(LobbyPlayer* row, const char* button) {
    return !row->get_node<godot::Button>(button)->is_disabled();
}

godot::Button* LobbyTest::button(const char* path) const {
    return lobby->get_node<godot::Button>(godot::NodePath(path));
}

godot::OptionButton* LobbyTest::difficulty_selector() const {
    return lobby->get_node<godot::OptionButton>(godot::NodePath("BottomBar/DifficultySelector"));
}

LobbyPlayersList* LobbyTest::players_list() const {
    return lobby->get_node<LobbyPlayersList>(godot::NodePath("LobbyPlayersScrollContainer/LobbyPlayersList"));
}

LobbyRoomConnector* LobbyTest::room_connector() const {
    return lobby->get_node<LobbyRoomConnector>(godot::NodePath("TopBar/LobbyRoomConnector"));
}

LobbyChatInterface* LobbyTest::chat() const {
    return lobby->get_node<LobbyChatInterface>(godot::NodePath("LobbyChatInterface"));
}

MicToggle* LobbyTest::mic_toggle() const { return lobby->get_node<MicToggle>(godot::NodePath("TopBar/MicToggle")); }

godot::Label* LobbyTest::label(const char* path) const { return lobby->get_node<godot::Label>(godot::NodePath(path)); }

SyncManager* LobbyTest::sync_manager() {
    return headless::root()->get_node<SyncManager>(godot::NodePath("SyncManager"));
}

NetworkTraversalManager* LobbyTest::traversal_manager() {
    return headless::root()->get_node<NetworkTraversalManager>(godot::NodePath("GlobalNetworkTraversalManager"));
}

GameSessionData* LobbyTest::session_data() {
    return headless::root()->get_node<GameSessionData>(godot::NodePath("GameSessionData"));
}

Settings* LobbyTest::settings() { return headless::root()->get_node<Settings>(godot::NodePath("Settings")); }

VoiceChat* LobbyTest::voice_chat() { return headless::root()->get_node<VoiceChat>(godot::NodePath("GlobalVoiceChat")); }

std::filesystem::path LobbyTest::user_dir() { return user_folder().path(); }

} // namespace lobby_test
