// The lobby against the room server in this process (TLS with certificates
// made at test time) and a second player played by the test: a sync client of
// the game's client class and a real ICE agent on 127.0.0.1. The player
// creates a room, the other joins by key, the ICE set-up runs over real ICE,
// then ready, chat, difficulty, kick, a second join and the start.
#include "lobby_fixture.hpp"
#include "local_room_server.hpp"
#include "room_ice_player.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "room_messages.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/test_certificates.hpp"

#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace lobby_test {
namespace {

using namespace std::chrono_literals;

constexpr double CEILING = 60.0;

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
        server = std::make_unique<LocalRoomServer>(certificates);
    }

    void TearDown() override {
        bob.reset();
        LobbyTest::TearDown();
        sync_manager()->close();
        headless::step();
        server.reset();
        headless::use_fixed_clock();
    }

    // Points the sync manager at the test's server, as a restart would.
    void connect_lobby() { sync_manager()->start(server->debug_config(directory->path())); }

    // Runs frames until `done`, driving the second player's ICE agent meanwhile.
    bool run_until(const std::function<bool()>& done) {
        return headless::run_until(
            [&] {
                drive_bob();
                return done();
            },
            CEILING);
    }

    // The second player's side of the ICE set-up (RoomIcePlayer::drive).
    void drive_bob() {
        if (bob) {
            EXPECT_TRUE(bob->drive()) << "an ICE call of the second player failed";
        }
    }

    size_t bob_count(flatsync::SYNC_MESSAGE_TYPE kind) const { return bob ? bob->count_of(kind) : 0; }

    // The second player joins the lobby's room by its key over a fresh ICE agent.
    void bob_joins(const std::string& key) {
        const size_t joined_before = bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED);
        bob->join(key);
        ASSERT_TRUE(run_until([&] {
            return players_list()->get_player_count() == 2 && lobby->get_pending_ice_player_ids().empty() &&
                   bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED) > joined_before;
        })) << "the ICE set-up of the join did not finish";
    }

    static inline brondavel_test::TempDir* directory = nullptr;
    static inline sync_server::TestCertificates certificates;

    std::unique_ptr<LocalRoomServer> server;
    std::unique_ptr<RoomIcePlayer> bob;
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
    bob = std::make_unique<RoomIcePlayer>(server->port());
    ASSERT_TRUE(bob->authenticate("bob", 60s));
    ASSERT_TRUE(run_until([&] { return bob->id() != 0; }));
    const int64_t bob_id = bob->id();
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
    ASSERT_TRUE(run_until([] { return brondavel_test::current_scene_path() == LobbyScreen::GAME_SCENE; }));
    EXPECT_EQ(bob_count(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN), 1u);
}

} // namespace
} // namespace lobby_test
