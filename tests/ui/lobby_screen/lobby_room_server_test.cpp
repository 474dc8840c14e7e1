// The lobby against the room server in this process (TLS with certificates
// made at test time) and a second player played by the test: a sync client of
// the game's client class and a real ICE agent on 127.0.0.1. The player
// creates a room, the other joins by key, the ICE set-up runs over real ICE,
// then ready, chat, difficulty, kick, a second join and the start.
#include "lobby_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "multiplayer/juice/juice_manager.hpp"
#include "room_messages.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "shared/debug_config/game_debug_config.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync_server/room_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"
#include "tls_room_client.hpp"

#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

namespace lobby_test {
namespace {

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;

constexpr double CEILING = 60.0;

// A verified copy of one received frame.
struct Received {
    explicit Received(std::string_view bytes) : aligned((bytes.size() + 7) / 8) {
        if (!bytes.empty()) {
            std::memcpy(aligned.data(), bytes.data(), bytes.size());
        }
        root = sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size());
    }
    std::vector<uint64_t> aligned;
    const flatsync::SyncMessage* root = nullptr;
};

// The second player's ICE agent. Its callbacks run on the agent's thread
// with the transport's lock held: they only queue the event, which the test's
// thread takes and acts on.
class PeerIce {
public:
    struct Event {
        bool gathering;
        int64_t player_id;
        int64_t stream_id;
        bool success;
        ICEConnectionState state;
    };

    PeerIce() {
        JuiceAgentSettings settings;
        settings.local_addresses = {"127.0.0.1"};
        manager = std::make_unique<JuiceManager>(on_gathering, on_state, on_message, std::move(settings));
        manager->static_init();
    }

    std::optional<Event> take() {
        std::lock_guard<std::mutex> lock(mutex);
        if (events.empty()) {
            return std::nullopt;
        }
        Event event = events.front();
        events.pop_front();
        return event;
    }

    JuiceManager& ice() { return *manager; }

private:
    void push(const Event& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }

    std::mutex mutex;
    std::deque<Event> events;
    ICEGatheringCompleteCallback on_gathering = [this](int64_t player, int64_t stream, bool success) {
        push({true, player, stream, success, ICEConnectionState::CONNECTING});
    };
    ICEStateChangedCallback on_state = [this](int64_t player, int64_t stream, ICEConnectionState state) {
        push({false, player, stream, false, state});
    };
    ICEMessageCallback on_message = [](int64_t, int64_t, const std::string_view&) {};
    std::unique_ptr<JuiceManager> manager;
};

class LobbyRoomServerTest : public LobbyTest {
public:
    static void SetUpTestSuite() {
        directory = new brondavel_test::TempDir("lobby-room-server");
        certificates = sync_server::make_test_certificates(directory->path());
        // The clients trust the test CA, set before any thread of the library runs.
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete directory;
        directory = nullptr;
    }

    void SetUp() override {
        LobbyTest::SetUp();
        headless::use_real_clock();
        use_default_ice();
        // Host candidates on 127.0.0.1 only: no STUN server, no relay.
        std::ofstream(user_dir() / "settings.cfg") << "[ice]\nstun_host=\"\"\nturn_host=\"\"\n";
        settings()->load_settings();
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        handler = std::make_shared<sync_server::RoomHandler>(sync_server::RoomServiceOptions{});
        server = std::make_unique<sync_server::Server>(options, handler);
    }

    void TearDown() override {
        bob.reset();
        bob_ice.reset();
        LobbyTest::TearDown();
        sync_manager()->close();
        headless::step();
        server.reset();
        headless::use_fixed_clock();
    }

    // Points the sync manager at the test's server, as a restart would.
    void connect_lobby() {
        const auto file = directory->path() / "debug.info";
        std::ofstream(file) << "enabled true\ngame\n{\n sync_server\n {\n  host localhost\n  port " << server->port()
                            << "\n }\n}\n";
        sync_manager()->start(GameDebugConfig(file.string()));
    }

    // Runs frames until `done`, driving the second player's ICE agent meanwhile.
    bool run_until(const std::function<bool()>& done) {
        return headless::run_until(
            [&] {
                drive_bob();
                return done();
            },
            CEILING);
    }

    // The second player's answers: its descriptions once gathered, its
    // statuses once connected, and the remote descriptions it receives.
    void drive_bob() {
        if (!bob || !bob_ice) {
            return;
        }
        const std::vector<std::string> messages = bob->messages();
        for (; bob_seen < messages.size(); ++bob_seen) {
            const Received message(messages[bob_seen]);
            if (message.root == nullptr) {
                continue;
            }
            using namespace sync_events;
            if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(*message.root)) {
                bob_ice->ice().stop();
                for (uint32_t i = 0; i < read_length(m->player_ids()); ++i) {
                    ICEOptions options{};
                    options.stream_id = m->ice_request_id();
                    options.player_id = m->player_ids()->Get(i);
                    options.stun_server_port = 0;
                    ASSERT_TRUE(bob_ice->ice().create_stream(options));
                }
            } else if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(*message.root)) {
                for (uint32_t i = 0; i < read_length(m->streams()); ++i) {
                    const flatsync::IceStream* stream = m->streams()->Get(i);
                    const std::string sdp(read_string_or_empty(stream->sdp()));
                    EXPECT_TRUE(bob_ice->ice().connect_ice_player(stream->player_id(), sdp.c_str()));
                }
            } else if (const auto* m = message_member<flatsync::AuthenticatePlayerResponse>(*message.root)) {
                bob_id = m->player_id();
            }
        }
        while (const auto event = bob_ice->take()) {
            if (event->gathering) {
                const auto sdp = bob_ice->ice().get_ice_sdp_string(event->player_id);
                bob->send(room_messages::description(event->player_id, event->stream_id, sdp.value_or(""),
                                                     event->success && sdp.has_value()));
            } else if (event->state != ICEConnectionState::CONNECTING) {
                bob->send(room_messages::connection_status(
                    event->player_id, event->state == ICEConnectionState::CONNECTED, event->stream_id));
            }
        }
    }

    size_t bob_count(flatsync::SYNC_MESSAGE_TYPE kind) const { return bob ? bob->count_of(kind) : 0; }

    // The second player joins the lobby's room by its key over a fresh ICE agent.
    void bob_joins(const std::string& key) {
        const size_t joined_before = bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED);
        bob->send(room_messages::join_room(key));
        ASSERT_TRUE(run_until([&] {
            return players_list()->get_player_count() == 2 && lobby->get_pending_ice_player_ids().empty() &&
                   bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED) > joined_before;
        })) << "the ICE set-up of the join did not finish";
    }

    static inline brondavel_test::TempDir* directory = nullptr;
    static inline sync_server::TestCertificates certificates;

    std::shared_ptr<sync_server::RoomHandler> handler;
    std::unique_ptr<sync_server::Server> server;
    std::unique_ptr<TlsRoomClient> bob;
    std::unique_ptr<PeerIce> bob_ice;
    size_t bob_seen = 0;
    int64_t bob_id = 0;
};

TEST_F(LobbyRoomServerTest, CreateJoinByKeyOverRealIceReadyChatDifficultyKickAndStart) {
    ASSERT_NE(show_lobby(false), nullptr);
    connect_lobby();
    // Welcome, authentication, a new room of its own.
    ASSERT_TRUE(run_until([&] { return status_text() == "CONNECTED"; }));
    const int64_t ann = lobby->get_local_player_id();
    ASSERT_GT(ann, 0);
    const std::string key = room_connector()->get_game_room_key();
    ASSERT_EQ(key.size(), 6u);
    EXPECT_TRUE(lobby->is_lobby_owner());
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{ann}));

    // The second player connects, authenticates and joins by key.
    bob_ice = std::make_unique<PeerIce>();
    bob = std::make_unique<TlsRoomClient>(server->port());
    ASSERT_TRUE(bob->wait_connected(60s));
    bob->send(room_messages::authenticate("bob"));
    ASSERT_TRUE(run_until([&] { return bob_id != 0; }));
    bob_joins(key);
    EXPECT_EQ(row_ids(), (std::vector<int64_t>{ann, bob_id}));
    EXPECT_TRUE(lobby->get_pending_ice_player_ids().empty());
    EXPECT_NE(std::find(chat_lines().begin(), chat_lines().end(), "bob has joined the room"), chat_lines().end());

    // Ready on both sides: the owner's start button comes up.
    bob->send(room_messages::player_change(bob_id, 1, true));
    lobby->on_request_ready_player(ann);
    ASSERT_TRUE(run_until([&] { return row(bob_id)->is_ready() && !button("BottomBar/StartButton")->is_disabled(); }));
    EXPECT_TRUE(row(ann)->is_ready());

    // Chat both ways; the lines come back from the server.
    lobby->on_request_send_message("hello bob");
    bob->send(room_messages::chat("hi ann"));
    const std::string own_line = std::string(lobby->get_username().utf8().get_data()) + ": hello bob";
    ASSERT_TRUE(run_until([&] {
        const auto lines = chat_lines();
        return std::find(lines.begin(), lines.end(), "bob: hi ann") != lines.end() &&
               std::find(lines.begin(), lines.end(), own_line) != lines.end();
    })) << ::testing::PrintToString(chat_lines());

    // Difficulty: relayed to everyone, the owner's selector comes back.
    lobby->on_difficulty_changed(2);
    EXPECT_TRUE(difficulty_selector()->is_disabled());
    ASSERT_TRUE(run_until([&] {
        return !difficulty_selector()->is_disabled() &&
               bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED) == 1;
    }));
    EXPECT_EQ(lobby->get_difficulty(), 2);

    // Kick: the row goes, the link with it.
    lobby->on_request_kick_player(bob_id);
    ASSERT_TRUE(run_until([&] { return row_ids() == std::vector<int64_t>{ann}; }));
    EXPECT_FALSE(traversal_manager()->get_stream_id(bob_id).has_value());
    EXPECT_TRUE(button("BottomBar/StartButton")->is_disabled() == !row(ann)->is_ready());

    // Back in by key, ready again, and the owner starts the match.
    bob_joins(key);
    bob->send(room_messages::player_change(bob_id, 1, true));
    ASSERT_TRUE(run_until([&] { return row(bob_id)->is_ready() && !button("BottomBar/StartButton")->is_disabled(); }));
    lobby->on_request_start_game();
    EXPECT_EQ(status_text(), "Starting game...");
    ASSERT_TRUE(run_until([&] { return session_data()->get_players().size() == 2; }));
    EXPECT_EQ(session_data()->get_local_player_id(), ann);
    EXPECT_TRUE(session_data()->is_lobby_owner());
    EXPECT_EQ(session_data()->get_players().at(ann).get_spawn_index(), 0);
    EXPECT_EQ(session_data()->get_players().at(bob_id).get_spawn_index(), 1);
    EXPECT_EQ(session_data()->get_difficulty(), 2);
    // The switch to the game screen is under way (or done, once that screen exists).
    ASSERT_TRUE(run_until([&] {
        godot::Node* scene = headless::tree()->get_current_scene();
        const std::string path = scene == nullptr ? "" : scene->get_scene_file_path().utf8().get_data();
        return path == LobbyScreen::GAME_SCENE || log.contains("res://screens/GameScreen.tscn");
    }));
    EXPECT_EQ(bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN), 1u);
}

} // namespace
} // namespace lobby_test
