// What the screens do with the sync-server connection: the game-over screen
// reports the score once on the lobby owner's machine, the home screen closes
// the connection. The connection is a recording stand-in for the client.
#include "screens_fixture.hpp"

#include "autoload/game_session_data.hpp"
#include "autoload/sync_manager.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/websocket_client/websocket_client.hpp"

#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Reaches the manager's client.
struct SyncManagerTestAccess {
    static void set_client(SyncManager& p_manager, std::shared_ptr<WebsocketClient> p_client) {
        p_manager.client = std::move(p_client);
    }
};

namespace ui_test {
namespace {

// Main thread only: the screens call it from the main thread.
class RecordingClient : public WebsocketClient {
public:
    explicit RecordingClient(bool p_connected) : connected(p_connected) {}
    void start() override {}
    bool is_connected() const override { return connected; }
    void blocking_stop() override {
        connected = false;
        ++stops;
    }
    void send(const std::string_view& p_message) override { sent.emplace_back(p_message); }

    bool connected;
    int stops = 0;
    std::vector<std::string> sent;
};

using SyncLinkTest = ScreensTest;

SyncManager* sync_manager() { return headless::root()->get_node<SyncManager>(godot::NodePath("SyncManager")); }

struct ScoreCase {
    std::string name;
    bool owner;
    bool connected;
    bool sent;
};

TEST_F(SyncLinkTest, GameOverSendsTheScoreOnceOnlyFromAConnectedLobbyOwner) {
    const std::vector<ScoreCase> cases = {
        {"owner, connected", true, true, true},
        {"owner, offline", true, false, false},
        {"not owner, connected", false, true, false},
        {"not owner, offline", false, false, false},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<RecordingClient>(c.connected);
        SyncManagerTestAccess::set_client(*sync_manager(), client);
        session_data()->set_is_lobby_owner(c.owner).set_game_score(4321);
        godot::Node* screen = show_scene("res://screens/GameOverScreen.tscn");
        ASSERT_NE(screen, nullptr);
        headless::run_frames(3);
        ASSERT_EQ(client->sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            std::vector<uint8_t> bytes(client->sent[0].begin(), client->sent[0].end());
            const flatsync::SyncMessage* message = sync_events::verify_sync_message(bytes.data(), bytes.size());
            ASSERT_NE(message, nullptr);
            const auto* request = sync_events::message_member<flatsync::GameOverRequest>(*message);
            ASSERT_NE(request, nullptr);
            EXPECT_EQ(request->score(), 4321);
        }
        screen->queue_free();
        headless::step();
        SyncManagerTestAccess::set_client(*sync_manager(), nullptr);
    }
    session_data()->clear();
}

TEST_F(SyncLinkTest, EnteringTheHomeScreenClosesTheConnection) {
    auto client = std::make_shared<RecordingClient>(true);
    SyncManagerTestAccess::set_client(*sync_manager(), client);
    ASSERT_TRUE(sync_manager()->is_connected());
    ASSERT_NE(show_scene("res://screens/HomeScreen.tscn"), nullptr);
    EXPECT_EQ(client->stops, 1);
    EXPECT_FALSE(sync_manager()->is_connected());
}

} // namespace
} // namespace ui_test
