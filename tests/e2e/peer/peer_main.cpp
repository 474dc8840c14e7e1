// One player's process for end-to-end tests. It loads the game library, starts
// the game project (its autoload services: signal hub, session, settings,
// traversal manager, coordinator) on the headless engine with a real clock,
// and then does what a test driver asks, one command per line on standard
// input. It reports on standard output in lines that start with "@ " (log
// lines and engine messages come on the same stream).
//
// The ICE agents use 127.0.0.1 only. "--env NAME=VALUE" arguments are set in
// the environment before the engine starts (the audio driver and its files).
//
// Commands:
//   session LOCAL [REMOTE...]     the session's players, LOCAL being this one
//   stream PLAYER STREAM          an ICE stream to PLAYER; handlers as the lobby
//                                 screen installs them report "@ sdp PLAYER HEX"
//                                 (the local description, hex-encoded) and
//                                 "@ state PLAYER NAME"
//   connect PLAYER HEX            applies PLAYER's description: "@ connect PLAYER ok|failed"
//   reclaim                       the coordinator takes the ICE handlers back: "@ reclaimed"
//   observe TYPE...               an observer of these message types (HEARTBEAT,
//                                 GOLD_COLLECTED, ...): "@ received TYPE from SENDER [detail]";
//                                 VOICE_MESSAGE takes the voice service's place
//   send TYPE VALUE               an event through the coordinator (GOLD_COLLECTED id,
//                                 ENEMY_DIED id, GAME_SCORE_UPDATED score,
//                                 VOICE_MESSAGE text): "@ sent TYPE VALUE"
//   heartbeat SECONDS             the heartbeat manager of a match, ticking every SECONDS;
//                                 after each tick "@ tick N label=TEXT [PLAYER:missed=M,connected=C]..."
//   gold                          the gold manager of a match (pickups and score) and an enemy
//                                 container; a peer's ENEMY_DIED kills that enemy here silently,
//                                 as the enemy manager does; whenever the pickups or the score
//                                 change: "@ gold ids=ID,ID... score=N"
//   enemy ID                      a troll of that id in the enemy container
//   kill ID                       that enemy dies by a hit here (its peers are told)
//   collect ID                    a character here touched the pickup of that id
//   spears, lift, spear           falling spears (see peer_spears.hpp)
//   voice CAPTURE PLAYBACK        the voice service sends the microphone (device index
//                                 CAPTURE, -1 for none) to every peer and plays what it
//                                 receives (device index PLAYBACK, -1 for none): "@ voice started"
//   players, press, release       the player characters (peer_players.hpp)
//   quit                          leaves cleanly: "@ stopped", exit code 0
//   enemies, spawn, hit, where    the enemy manager of a match: see enemy_commands.hpp
// Every command is answered by "@ ok COMMAND" or "@ error TEXT".
// "@ ready" comes once the project runs; "@ disconnected PLAYER" whenever the
// signal hub announces a disconnected player, which this process then handles
// as the game screen does (the player's link is dropped and the heartbeat
// manager told).
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "assets/enemies/enemy.hpp"
#include "game_events/enemy_died.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/voice_message_event.hpp"
#include "network/game_message_bus.hpp"
#include "network/incoming_message.hpp"
#include "network/network_message_observer.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"
#include "register_types.hpp"
#include "util/function_name_resolver.hpp"
#include "util/gd_string_util.hpp"
#include "voice_chat/opus_data.hpp"
#include "voice_chat/voice_chat.hpp"

#include "enemy_commands.hpp"
#include "peer_players.hpp"
#include "peer_spears.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/ice_transport.hpp"
#include "brondavel_test/session_bus.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <headless/extension.hpp>
#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::mutex report_mutex;

// One "@ " line, written whole (any thread).
void report(const std::string& line) {
    std::lock_guard<std::mutex> lock(report_mutex);
    const std::string text = "@ " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string to_hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::optional<std::string> from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto value = std::stoi(hex.substr(i, 2), nullptr, 16);
        bytes += static_cast<char>(value);
    }
    return bytes;
}

std::optional<flatice::GAME_MESSAGE_TYPE> message_type_named(const std::string& name) {
    for (int value = flatice::GAME_MESSAGE_TYPE_MIN; value <= flatice::GAME_MESSAGE_TYPE_MAX; ++value) {
        const auto type = static_cast<flatice::GAME_MESSAGE_TYPE>(value);
        if (name == flatice::EnumNameGAME_MESSAGE_TYPE(type)) {
            return type;
        }
    }
    return std::nullopt;
}

// Prints every message of its types, on the coordinator's incoming thread.
class PrintingObserver : public NetworkMessageObserver {
public:
    explicit PrintingObserver(std::unordered_set<flatice::GAME_MESSAGE_TYPE> types) : types(std::move(types)) {}
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override { return types; }
    void unsafe_process_network_event(IncomingMessage&& message) override {
        const auto* root = message.get_message();
        std::string detail;
        switch (root->message_type()) {
        case flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED:
            detail = " gold_id=" + std::to_string(root->message_as_GOLD_COLLECTED()->gold_id());
            break;
        case flatice::GAME_MESSAGE_TYPE_ENEMY_DIED:
            detail = " enemy_id=" + std::to_string(root->message_as_ENEMY_DIED()->enemy_id());
            break;
        case flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED:
            detail = " score=" + std::to_string(root->message_as_GAME_SCORE_UPDATED()->score());
            break;
        case flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE:
            if (const auto* data = root->message_as_VOICE_MESSAGE()->data()) {
                detail = " text=" + std::string(reinterpret_cast<const char*>(data->data()), data->size());
            }
            break;
        default:
            break;
        }
        report(std::string("received ") + flatice::EnumNameGAME_MESSAGE_TYPE(root->message_type()) + " from " +
               std::to_string(message.get_player_id()) + detail);
    }

private:
    const std::unordered_set<flatice::GAME_MESSAGE_TYPE> types;
};

// Keeps the ids of the peers' ENEMY_DIED messages for the main thread (the
// enemy manager's part in a match). Incoming thread.
class EnemyDeathObserver : public NetworkMessageObserver {
public:
    std::unordered_set<flatice::GAME_MESSAGE_TYPE> get_observed_events() const override {
        return {flatice::GAME_MESSAGE_TYPE_ENEMY_DIED};
    }
    void unsafe_process_network_event(IncomingMessage&& message) override {
        if (const auto* died = message.get_message()->message_as_ENEMY_DIED()) {
            std::lock_guard<std::mutex> lock(mutex);
            ids.push_back(died->enemy_id());
        }
    }
    std::vector<int64_t> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int64_t> taken;
        taken.swap(ids);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<int64_t> ids;
};

// What the game screen does with the services during a match.
class PeerGame : public godot::Node {
    GDCLASS(PeerGame, godot::Node)

public:
    void on_player_disconnected(int64_t player_id) {
        report("disconnected " + std::to_string(player_id));
        traversal->disconnect_player(player_id);
        if (heartbeat_manager != nullptr) {
            heartbeat_manager->player_disconnected(player_id);
        }
    }

    void on_heartbeat_tick() {
        std::string line =
            "tick " + std::to_string(++ticks) +
            " label=" + GDStringUtil::to_string(heartbeat_manager->get_node<godot::Label>("LatencyLabel")->get_text());
        for (const auto& [player_id, player] : session->get_players()) {
            if (const PlayerHeartbeat* record = heartbeat_manager->get_heartbeat_monitor().find_record(player_id)) {
                line += " " + std::to_string(player_id) +
                        ":missed=" + std::to_string(record->get_missed_heartbeat_count()) +
                        ",connected=" + std::to_string(record->is_player_connected() ? 1 : 0);
            }
        }
        report(line);
    }

    static const char* disconnected_name() {
        return FunctionNameResolver::resolve<PeerGame, &PeerGame::on_player_disconnected>();
    }
    static const char* tick_name() { return FunctionNameResolver::resolve<PeerGame, &PeerGame::on_heartbeat_tick>(); }

    NetworkTraversalManager* traversal = nullptr;
    GameSessionData* session = nullptr;
    HeartbeatManager* heartbeat_manager = nullptr;
    int ticks = 0;

protected:
    static void _bind_methods() {
        godot::ClassDB::bind_method(godot::D_METHOD(disconnected_name(), "player_id"),
                                    &PeerGame::on_player_disconnected);
        godot::ClassDB::bind_method(godot::D_METHOD(tick_name()), &PeerGame::on_heartbeat_tick);
    }
};

struct IceEvent {
    int64_t player_id;
    bool gathered; // else a state change
    bool success;
    ICEConnectionState state;
};

class Peer {
public:
    bool start(const std::string& user_dir, std::string& error);
    // Runs frames and commands until "quit" or the end of the input.
    void run();
    void stop();

private:
    bool handle(const std::string& line);
    void drain_ice_events();
    void install_lobby_handlers();
    bool start_gold();
    void drain_enemy_deaths();
    void report_gold();
    Enemy* find_enemy(int64_t enemy_id) const;

    std::unique_ptr<headless::ExtensionLibrary> library;
    GlobalSignalCarrier* carrier = nullptr;
    GameSessionData* session = nullptr;
    NetworkTraversalManager* traversal = nullptr;
    GameSyncCoordinator* coordinator = nullptr;
    VoiceChat* voice_chat = nullptr;
    PeerGame* game = nullptr;
    std::unique_ptr<SessionBus> bus;
    std::unique_ptr<PeerPlayers> players;
    std::vector<std::unique_ptr<PrintingObserver>> observers;
    std::unique_ptr<EnemyDeathObserver> enemy_deaths;
    std::unique_ptr<peer::EnemyCommands> enemy_commands;
    GoldManager* gold_manager = nullptr;
    godot::Node* enemy_container = nullptr;
    std::string last_gold_report;
    PeerSpears spears{report};
    std::mutex ice_mutex;
    std::deque<IceEvent> ice_events;
    bool quit = false;
};

bool Peer::start(const std::string& user_dir, std::string& error) {
    headless::use_real_clock(60.0);
    headless::initialize();
    library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
    if (!library) {
        return false;
    }
    library->initialize();
    godot::ClassDB::register_class<PeerGame>();

    auto project = headless::read_project(brondavel_test::game_dir(), error);
    if (!project) {
        return false;
    }
    headless::set_user_dir(user_dir);
    if (!headless::start_project(*project, error)) {
        return false;
    }

    godot::Window* root = headless::root();
    carrier = root->get_node<GlobalSignalCarrier>("SignalCarrier");
    session = root->get_node<GameSessionData>("GameSessionData");
    traversal = root->get_node<NetworkTraversalManager>("GlobalNetworkTraversalManager");
    coordinator = root->get_node<GameSyncCoordinator>("GlobalGameSyncCoordinator");
    voice_chat = root->get_node<VoiceChat>("GlobalVoiceChat");
    if (carrier == nullptr || session == nullptr || traversal == nullptr || coordinator == nullptr ||
        voice_chat == nullptr) {
        error = "the project lacks an autoload service";
        return false;
    }
    brondavel_test::use_loopback_ice(*traversal).static_init();
    bus = std::make_unique<SessionBus>(session);

    game = memnew(PeerGame);
    game->set_name("GameScreen");
    game->traversal = traversal;
    game->session = session;
    root->add_child(game);
    enemy_commands = std::make_unique<peer::EnemyCommands>(*game, *session, *coordinator, report);
    players = std::make_unique<PeerPlayers>(game, session, coordinator, report);
    if (carrier->connect("signal_player_disconnected", godot::Callable(game, PeerGame::disconnected_name())) !=
        godot::OK) {
        error = "cannot connect signal_player_disconnected";
        return false;
    }
    return true;
}

void Peer::install_lobby_handlers() {
    traversal->set_on_candidate_gathering_complete([this](int64_t player_id, int64_t, bool success) {
        std::lock_guard<std::mutex> lock(ice_mutex);
        ice_events.push_back({player_id, true, success, ICEConnectionState::CONNECTING});
    });
    traversal->set_on_candidate_state_changed([this](int64_t player_id, int64_t, ICEConnectionState state) {
        std::lock_guard<std::mutex> lock(ice_mutex);
        ice_events.push_back({player_id, false, false, state});
    });
}

void Peer::drain_ice_events() {
    std::deque<IceEvent> events;
    {
        std::lock_guard<std::mutex> lock(ice_mutex);
        events.swap(ice_events);
    }
    for (const auto& event : events) {
        if (!event.gathered) {
            report("state " + std::to_string(event.player_id) + " " +
                   std::string(ice_connection_state_name(event.state)));
        } else if (const auto description = traversal->get_ice_sdp_string(event.player_id)) {
            report("sdp " + std::to_string(event.player_id) + " " + to_hex(*description));
        } else {
            report("sdp-failed " + std::to_string(event.player_id));
        }
    }
}

bool Peer::handle(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command.empty()) {
        return true;
    }
    if (command == "session") {
        int64_t local = 0;
        if (!(in >> local)) {
            return false;
        }
        session->clear().set_local_player_id(local).set_is_lobby_owner(true);
        session->add_player(GamePlayer(local, "player" + std::to_string(local), 1, true, 0, 0));
        int64_t remote = 0;
        while (in >> remote) {
            session->add_player(GamePlayer(remote, "player" + std::to_string(remote), 1, false, 0, 0));
        }
    } else if (command == "stream") {
        int64_t player_id = 0, stream_id = 0;
        if (!(in >> player_id >> stream_id)) {
            return false;
        }
        install_lobby_handlers();
        if (!traversal->create_stream(ICEOptions{stream_id, player_id, "", 0, {}, true})) {
            return false;
        }
    } else if (command == "connect") {
        int64_t player_id = 0;
        std::string hex;
        if (!(in >> player_id >> hex)) {
            return false;
        }
        const auto description = from_hex(hex);
        if (!description) {
            return false;
        }
        report("connect " + std::to_string(player_id) + " " +
               (traversal->connect_ice_player(player_id, description->c_str()) ? "ok" : "failed"));
    } else if (command == "reclaim") {
        coordinator->reclaim_ice_callbacks();
        report("reclaimed");
    } else if (command == "observe") {
        std::unordered_set<flatice::GAME_MESSAGE_TYPE> types;
        std::string name;
        while (in >> name) {
            const auto type = message_type_named(name);
            if (!type) {
                return false;
            }
            types.insert(*type);
        }
        if (types.contains(flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE)) {
            coordinator->unregister_observer(*voice_chat);
        }
        observers.push_back(std::make_unique<PrintingObserver>(std::move(types)));
        coordinator->register_observer(*observers.back());
    } else if (command == "send") {
        std::string name, value;
        if (!(in >> name >> value)) {
            return false;
        }
        const auto type = message_type_named(name);
        if (!type) {
            return false;
        }
        switch (*type) {
        case flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED:
            coordinator->send_nat_message(std::make_unique<game_events::GoldCollected>(std::stoll(value)));
            break;
        case flatice::GAME_MESSAGE_TYPE_ENEMY_DIED:
            coordinator->send_nat_message(std::make_unique<game_events::EnemyDied>(std::stoll(value)));
            break;
        case flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED:
            coordinator->send_nat_message(std::make_unique<game_events::GameScoreUpdated>(std::stoi(value)));
            break;
        case flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE: {
            OpusData packet;
            const size_t size = std::min(value.size(), static_cast<size_t>(OpusData::MAX_PACKET_SIZE));
            std::copy_n(value.begin(), size, packet.get_data());
            packet.set_size(static_cast<int>(size));
            coordinator->send_voice_message(std::make_unique<game_events::VoiceMessageEvent>(std::move(packet)));
            break;
        }
        default:
            return false;
        }
        report("sent " + name + " " + value);
    } else if (command == "heartbeat") {
        double seconds = 0;
        if (!(in >> seconds) || seconds <= 0 || game->heartbeat_manager != nullptr) {
            return false;
        }
        auto* manager = godot::Object::cast_to<HeartbeatManager>(
            brondavel_test::instantiate_game_scene("res://nodes/HeartbeatManager.tscn"));
        if (manager == nullptr) {
            return false;
        }
        auto* timer = manager->get_node<godot::Timer>("HeartbeatTimer");
        timer->set_wait_time(seconds);
        coordinator->register_sync(manager)->register_observer(manager);
        manager->set_game_message_bus(bus.get());
        game->heartbeat_manager = manager;
        game->add_child(manager);
        timer->connect("timeout", godot::Callable(game, PeerGame::tick_name()));
    } else if (command == "gold") {
        if (gold_manager != nullptr || !start_gold()) {
            return false;
        }
    } else if (command == "enemy") {
        int64_t enemy_id = 0;
        if (!(in >> enemy_id) || enemy_container == nullptr || find_enemy(enemy_id) != nullptr) {
            return false;
        }
        auto* enemy = godot::Object::cast_to<Enemy>(
            brondavel_test::instantiate_game_scene("res://assets/enemies/troll/troll.tscn"));
        if (enemy == nullptr) {
            return false;
        }
        enemy->set_enemy_id(enemy_id);
        enemy->set_position(godot::Vector3(static_cast<float>(enemy_id), 0, 3));
        enemy_container->add_child(enemy);
    } else if (command == "kill") {
        int64_t enemy_id = 0;
        Enemy* enemy = (in >> enemy_id) ? find_enemy(enemy_id) : nullptr;
        if (enemy == nullptr || !enemy->die(true)) {
            return false;
        }
    } else if (command == "collect") {
        int64_t gold_id = 0;
        if (!(in >> gold_id) || gold_manager == nullptr) {
            return false;
        }
        carrier->emit_signal("signal_gold_collected", gold_id);
    } else if (bool ok = false; spears.handle(command, in, *game, *coordinator, *session, ok)) {
        return ok;
    } else if (command == "voice") {
        int32_t capture = -1, playback = -1;
        if (!(in >> capture >> playback) || !voice_chat->update_device_info()) {
            return false;
        }
        if (playback >= 0 && !voice_chat->start_playback_device(playback)) {
            return false;
        }
        if (capture >= 0 && !voice_chat->start_capture_device(capture)) {
            return false;
        }
        voice_chat->set_audio_process_mode(AudioProcessManager::NETWORK);
        voice_chat->set_process_capture_data(capture >= 0);
        report("voice started");
    } else if (command == "quit") {
        quit = true;
    } else if (peer::EnemyCommands::handles(command)) {
        return enemy_commands->handle(command, in);
    } else if (const auto handled = players->handle(command, in)) {
        return *handled;
    } else {
        return false;
    }
    return true;
}

bool Peer::start_gold() {
    gold_manager =
        godot::Object::cast_to<GoldManager>(brondavel_test::instantiate_game_scene("res://nodes/GoldManager.tscn"));
    if (gold_manager == nullptr) {
        return false;
    }
    enemy_deaths = std::make_unique<EnemyDeathObserver>();
    coordinator->register_sync(gold_manager)->register_observer(gold_manager)->register_observer(*enemy_deaths);
    gold_manager->set_game_message_bus(bus.get());
    game->add_child(gold_manager);
    enemy_container = memnew(godot::Node3D);
    enemy_container->set_name("EnemyContainer");
    game->add_child(enemy_container);
    return true;
}

Enemy* Peer::find_enemy(int64_t enemy_id) const {
    if (enemy_container == nullptr) {
        return nullptr;
    }
    return godot::Object::cast_to<Enemy>(
        enemy_container->get_node_or_null(godot::NodePath(godot::String::num_int64(enemy_id))));
}

void Peer::drain_enemy_deaths() {
    if (enemy_deaths == nullptr) {
        return;
    }
    for (const int64_t enemy_id : enemy_deaths->take()) {
        if (Enemy* enemy = find_enemy(enemy_id)) {
            enemy->die(false);
        }
    }
}

void Peer::report_gold() {
    if (gold_manager == nullptr) {
        return;
    }
    auto* container = gold_manager->get_node<godot::Node>("GoldContainer");
    std::vector<std::string> ids;
    for (int32_t i = 0; i < container->get_child_count(); ++i) {
        if (!container->get_child(i)->is_queued_for_deletion()) {
            ids.push_back(GDStringUtil::to_string(container->get_child(i)->get_name()));
        }
    }
    std::sort(ids.begin(), ids.end());
    std::string line = "gold ids=";
    for (size_t i = 0; i < ids.size(); ++i) {
        line += (i == 0 ? "" : ",") + ids[i];
    }
    line += " score=" + std::to_string(gold_manager->get_game_score());
    if (line != last_gold_report) {
        last_gold_report = line;
        report(line);
    }
}

void Peer::run() {
    report("ready");
    std::string pending;
    while (!quit) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        while (!quit && poll(&input, 1, 0) > 0) {
            char buffer[8192];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0) {
                quit = true; // the driver is gone
                break;
            }
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while (!quit && (end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::string command = line.substr(0, line.find(' '));
                if (handle(line)) {
                    report("ok " + command);
                } else {
                    report("error " + command);
                }
            }
        }
        drain_ice_events();
        drain_enemy_deaths();
        headless::step();
        report_gold();
        spears.report_changes();
        enemy_commands->after_frame();
        players->after_frame();
    }
}

void Peer::stop() {
    if (players) {
        players->stop();
    }
    if (coordinator != nullptr) {
        for (const auto& observer : observers) {
            coordinator->unregister_observer(*observer);
        }
        if (gold_manager != nullptr) {
            coordinator->unregister_sync(gold_manager)->unregister_observer(gold_manager);
            coordinator->unregister_observer(*enemy_deaths);
        }
        spears.stop(*coordinator);
        if (game != nullptr && game->heartbeat_manager != nullptr) {
            coordinator->unregister_sync(game->heartbeat_manager)->unregister_observer(game->heartbeat_manager);
        }
    }
    if (enemy_commands) {
        enemy_commands->stop();
    }
    if (game != nullptr) {
        godot::memdelete(game);
    }
    // The scene tree first (the services stop their threads and agents), then
    // the library, as the host does.
    headless::shutdown();
    if (library) {
        library->deinitialize();
    }
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string user_dir;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--user-dir") {
            user_dir = value;
        } else if (option == "--env" && value.find('=') != std::string::npos) {
            const size_t equals = value.find('=');
            setenv(value.substr(0, equals).c_str(), value.substr(equals + 1).c_str(), 1);
        }
    }
    if (user_dir.empty()) {
        std::fprintf(stderr, "usage: %s --user-dir DIR\n", argv[0]);
        return 2;
    }
    Peer peer;
    std::string error;
    if (!peer.start(user_dir, error)) {
        report("error start " + error);
        return 1;
    }
    peer.run();
    peer.stop();
    report("stopped");
    return 0;
}
