// The heartbeat manager node through the coordinator with a recording
// transport, ticked by hand on the machine's clock: its timer and label, the
// messages it sends and echoes, and the deferred signal. The rules themselves
// are tested in heartbeat_monitor_test.cpp.
#include "network_services.hpp"

#include "game_events/heartbeat_event.hpp"
#include "game_events/heartbeat_player_disconnected.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"

#include "util/function_name_resolver.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"
#include "util/gd_string_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace network_test;

namespace {

constexpr int64_t LOCAL = 1;

struct Beat {
    int64_t player_id;
    int64_t timestamp;
};

std::vector<Beat> heartbeats(const std::vector<std::string>& datagrams) {
    std::vector<Beat> beats;
    for (const auto& message : of_type(datagrams, flatice::GAME_MESSAGE_TYPE_HEARTBEAT)) {
        const auto* body = message.get_message()->message_as_HEARTBEAT();
        beats.push_back({body->player_id(), body->timestamp()});
    }
    return beats;
}

std::vector<int64_t> disconnection_reports(const std::vector<std::string>& datagrams) {
    std::vector<int64_t> ids;
    for (const auto& message : of_type(datagrams, flatice::GAME_MESSAGE_TYPE_HEARTBEAT_PLAYER_DISCONNECTED)) {
        ids.push_back(message.get_message()->message_as_HEARTBEAT_PLAYER_DISCONNECTED()->player_id());
    }
    return ids;
}

class HeartbeatManagerTest : public NetworkServicesTest {
protected:
    void SetUp() override {
        NetworkServicesTest::SetUp();
        bus = SessionBus(session);
    }

    void TearDown() override {
        if (manager != nullptr && coordinator != nullptr) {
            coordinator->unregister_sync(manager)->unregister_observer(manager);
        }
        NetworkServicesTest::TearDown();
    }

    // The game screen's order: registered with the coordinator and handed
    // the bus before the node is ready.
    HeartbeatManager* create() {
        manager = godot::Object::cast_to<HeartbeatManager>(
            brondavel_test::instantiate_game_scene("res://nodes/HeartbeatManager.tscn"));
        if (manager == nullptr) {
            // GoogleTest reports the exception as this test's failure.
            throw std::runtime_error("the heartbeat manager scene did not instance");
        }
        coordinator->register_sync(manager)->register_observer(manager);
        manager->set_game_message_bus(&bus);
        return manager;
    }

    void start(const std::vector<int64_t>& remote = {2, 3}) {
        set_players(LOCAL, remote);
        add_to_root(create());
        drain_outgoing();
    }

    // One tick; returns the timestamp of the heartbeat it sent.
    int64_t tick() {
        manager->on_heartbeat_timer_timeout();
        const auto beats = heartbeats(drain_outgoing());
        EXPECT_FALSE(beats.empty());
        return beats.empty() ? 0 : beats.back().timestamp;
    }
    void echo(int64_t sender, int64_t timestamp) {
        deliver(sender, message_bytes(game_events::HeartbeatEvent(LOCAL, timestamp)));
    }
    const PlayerHeartbeat* record(int64_t player_id) const {
        return manager->get_heartbeat_monitor().find_record(player_id);
    }
    std::string label() const {
        return GDStringUtil::to_string(manager->get_node<godot::Label>("LatencyLabel")->get_text());
    }

    SessionBus bus{nullptr};
    HeartbeatManager* manager = nullptr;
};

TEST_F(HeartbeatManagerTest, OnlineItMakesARecordPerRemotePlayerAndStartsItsTimer) {
    start();
    EXPECT_EQ(manager->get_heartbeat_monitor().record_count(), 2u);
    EXPECT_EQ(manager->get_heartbeat_monitor().get_local_player_id(), LOCAL);
    EXPECT_EQ(record(LOCAL), nullptr);
    ASSERT_NE(record(2), nullptr);
    EXPECT_FALSE(manager->get_node<godot::Timer>("HeartbeatTimer")->is_stopped());
    EXPECT_EQ(label(), "Ping: 0 ms");
    EXPECT_TRUE(manager->get_node<godot::Label>("LatencyLabel")->is_visible());
    EXPECT_FALSE(manager->is_processing());
}

TEST_F(HeartbeatManagerTest, OfflineItHidesTheLabelAndSendsNothing) {
    start({});
    EXPECT_FALSE(manager->get_node<godot::Label>("LatencyLabel")->is_visible());
    auto* timer = manager->get_node<godot::Timer>("HeartbeatTimer");
    EXPECT_TRUE(timer->is_stopped());
    EXPECT_FALSE(timer->is_connected(
        "timeout",
        godot::Callable(
            manager,
            FunctionNameResolver::resolve<HeartbeatManager, &HeartbeatManager::on_heartbeat_timer_timeout>())));
    EXPECT_EQ(manager->get_heartbeat_monitor().record_count(), 0u);
    headless::run_frames(120);
    manager->on_heartbeat_timer_timeout();
    EXPECT_TRUE(drain_outgoing().empty());
}

TEST_F(HeartbeatManagerTest, TheTimerSendsTheLocalHeartbeatOnTheSteadyClock) {
    start();
    const int64_t before = HeartbeatManager::get_current_timestamp();
    headless::run_frames(61); // the scene's timer waits 1 s
    const auto beats = heartbeats(drain_outgoing());
    const int64_t after = HeartbeatManager::get_current_timestamp();
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats[0].player_id, LOCAL);
    EXPECT_GE(beats[0].timestamp, before);
    EXPECT_LE(beats[0].timestamp, after);
}

TEST_F(HeartbeatManagerTest, ASilentPeerIsSignalledOnceDeferredAndReportedToThePeers) {
    start({2});
    for (int beat = 1; beat <= 4; ++beat) {
        tick();
    }
    headless::flush_deferred_calls();
    EXPECT_TRUE(disconnections->player_ids.empty());

    manager->on_heartbeat_timer_timeout();           // the fifth tick without an echo
    EXPECT_TRUE(disconnections->player_ids.empty()); // the signal is deferred, also from the tick
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, std::vector<int64_t>{2});

    for (int later = 0; later < 3; ++later) {
        manager->on_heartbeat_timer_timeout();
    }
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, std::vector<int64_t>{2});
    const auto sent = drain_outgoing();
    EXPECT_EQ(disconnection_reports(sent), std::vector<int64_t>{2});
    EXPECT_EQ(heartbeats(sent).size(), 4u);
}

TEST_F(HeartbeatManagerTest, TheLabelShowsTheMeanRoundTripOfTheEchoes) {
    start();
    const int64_t sent = tick();
    echo(2, sent);
    echo(3, sent);
    drain_incoming();
    ASSERT_TRUE(record(2)->is_received_heartbeat());
    ASSERT_TRUE(record(3)->is_received_heartbeat());
    tick();
    const int64_t mean = (record(2)->get_latency() + record(3)->get_latency()) / 2;
    EXPECT_EQ(label(), "Ping: " + std::to_string(mean) + " ms");
}

TEST_F(HeartbeatManagerTest, AnEchoOfATimeItNeverSentIsDropped) {
    start({2});
    tick();
    for (const int64_t forged : {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        echo(2, forged);
    }
    drain_incoming();
    EXPECT_FALSE(record(2)->is_received_heartbeat());
    EXPECT_EQ(record(2)->get_latency(), 0);
}

TEST_F(HeartbeatManagerTest, APeersOwnHeartbeatIsEchoedToAllAndAThirdPlayersIsNot) {
    start();
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, 555)));
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, std::numeric_limits<int64_t>::min())));
    deliver(2, message_bytes(game_events::HeartbeatEvent(3, 777)));     // player 2 echoing player 3
    deliver(9, message_bytes(game_events::HeartbeatEvent(LOCAL, 900))); // an echo from a stranger
    drain_incoming();
    const auto beats = heartbeats(drain_outgoing());
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0].player_id, 2);
    EXPECT_EQ(beats[0].timestamp, 555);
    EXPECT_EQ(beats[1].timestamp, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(record(9), nullptr);
}

TEST_F(HeartbeatManagerTest, APeersReportOfARemotePlayerReachesTheHubDeferred) {
    start();
    brondavel_test::LogCapture log;
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(2)));
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(LOCAL)));
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(42)));
    drain_incoming();
    EXPECT_TRUE(disconnections->player_ids.empty());
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, (std::vector<int64_t>{2}));
    EXPECT_TRUE(log.contains("Player 2 has disconnected (identified by another player)"));
    // The record is left to the game screen.
    EXPECT_TRUE(record(2)->is_player_connected());
}

TEST_F(HeartbeatManagerTest, ADroppedPlayerIsNeverReported) {
    start();
    manager->player_disconnected(2);
    for (int beat = 0; beat < 6; ++beat) {
        manager->on_heartbeat_timer_timeout();
    }
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, std::vector<int64_t>{3});
    EXPECT_EQ(disconnection_reports(drain_outgoing()), std::vector<int64_t>{3});
}

TEST_F(HeartbeatManagerTest, HeartbeatsBeforeTheNodeIsReadyAreDropped) {
    set_players(LOCAL, {2});
    create();
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, 5)));
    deliver(2, message_bytes(game_events::HeartbeatEvent(LOCAL, 5)));
    deliver(2, message_bytes(game_events::HeartbeatPlayerDisconnected(2)));
    drain_incoming();
    headless::flush_deferred_calls();
    EXPECT_TRUE(drain_outgoing().empty());
    EXPECT_TRUE(disconnections->player_ids.empty());

    add_to_root(manager);
    drain_outgoing();
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, 6)));
    drain_incoming();
    EXPECT_EQ(heartbeats(drain_outgoing()).size(), 1u);
}

} // namespace
