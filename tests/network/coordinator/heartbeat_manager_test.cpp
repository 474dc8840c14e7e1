// Heartbeats through the coordinator with a recording transport, ticked by
// hand on a clock the test sets.
#include "network_services.hpp"

#include "game_events/heartbeat_event.hpp"
#include "game_events/heartbeat_player_disconnected.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"

#include "util/function_name_resolver.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/heartbeat_access.hpp"
#include "brondavel_test/log_capture.hpp"
#include "util/gd_string_util.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/timer.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>

using namespace network_test;

namespace {

std::atomic<int64_t> now_ms{0};
int64_t test_clock() { return now_ms.load(); }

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
        now_ms = 1000;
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
        EXPECT_NE(manager, nullptr);
        HeartbeatManagerTestAccess::use_clock(*manager, &test_clock);
        coordinator->register_sync(manager)->register_observer(manager);
        manager->set_game_message_bus(&bus);
        return manager;
    }

    void start(const std::vector<int64_t>& remote = {2, 3}) {
        set_players(LOCAL, remote);
        add_to_root(create());
        drain_outgoing();
    }

    void tick() { manager->on_heartbeat_timer_timeout(); }
    void echo(int64_t sender, int64_t timestamp) {
        deliver(sender, message_bytes(game_events::HeartbeatEvent(LOCAL, timestamp)));
    }
    std::string label() const {
        return GDStringUtil::to_string(manager->get_node<godot::Label>("LatencyLabel")->get_text());
    }
    uint8_t missed(int64_t player_id) {
        return HeartbeatManagerTestAccess::record(*manager, player_id)->get_missed_heartbeat_count();
    }

    SessionBus bus{nullptr};
    HeartbeatManager* manager = nullptr;
};

TEST_F(HeartbeatManagerTest, OnlineItMakesARecordPerRemotePlayerAndStartsItsTimer) {
    start();
    EXPECT_EQ(HeartbeatManagerTestAccess::record_count(*manager), 2u);
    EXPECT_EQ(HeartbeatManagerTestAccess::record(*manager, LOCAL), nullptr);
    const PlayerHeartbeat* record = HeartbeatManagerTestAccess::record(*manager, 2);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->is_received_heartbeat());
    EXPECT_TRUE(record->is_player_connected());
    EXPECT_EQ(record->get_latency(), 0);
    EXPECT_EQ(record->get_missed_heartbeat_count(), 0);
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
        "timeout", godot::Callable(manager, FunctionNameResolver::resolve<
                                                HeartbeatManager, &HeartbeatManager::on_heartbeat_timer_timeout>())));
    EXPECT_EQ(HeartbeatManagerTestAccess::record_count(*manager), 0u);
    headless::run_frames(120);
    tick();
    EXPECT_TRUE(drain_outgoing().empty());
}

TEST_F(HeartbeatManagerTest, TheTimerSendsTheLocalHeartbeat) {
    start();
    headless::run_frames(61);  // the scene's timer waits 1 s
    const auto beats = heartbeats(drain_outgoing());
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats[0].player_id, LOCAL);
    EXPECT_EQ(beats[0].timestamp, 1000);
}

TEST_F(HeartbeatManagerTest, WarningsAtOneTwoThreeMissesAndOneDisconnectAtTheFourth) {
    start();
    brondavel_test::LogCapture log;
    // Player 3 answers every beat, player 2 never does.
    for (int beat = 1; beat <= 4; ++beat) {
        now_ms = 1000 * beat;
        tick();
        echo(3, now_ms);
        drain_incoming();
    }
    const auto misses = log.matching("Missed heartbeat from player");
    ASSERT_EQ(misses.size(), 3u);
    for (int count = 1; count <= 3; ++count) {
        EXPECT_EQ(misses[count - 1].message, "Missed heartbeat from player 2. Missed count: " + std::to_string(count));
        EXPECT_EQ(misses[count - 1].level, spdlog::level::warn);
    }
    headless::flush_deferred_calls();
    EXPECT_TRUE(disconnections->player_ids.empty());

    tick();
    EXPECT_TRUE(log.contains("Player 2 has disconnected due to inactivity. Missed count: 4"));
    EXPECT_TRUE(disconnections->player_ids.empty());  // the signal is deferred, also from the tick
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, std::vector<int64_t>{2});

    for (int later = 0; later < 3; ++later) tick();
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, std::vector<int64_t>{2});
    EXPECT_EQ(log.count_containing("has disconnected due to inactivity"), 1u);
    EXPECT_EQ(log.count_containing("Missed heartbeat from player 2"), 3u);

    const auto sent = drain_outgoing();
    EXPECT_EQ(disconnection_reports(sent), std::vector<int64_t>{2});
    EXPECT_EQ(heartbeats(sent).size(), 8u);
}

TEST_F(HeartbeatManagerTest, AnEchoResetsTheMissedCount) {
    start({2});
    brondavel_test::LogCapture log;
    for (int beat = 0; beat < 3; ++beat) tick();
    EXPECT_EQ(missed(2), 2);
    echo(2, now_ms);
    drain_incoming();
    EXPECT_EQ(missed(2), 0);
    EXPECT_TRUE(HeartbeatManagerTestAccess::record(*manager, 2)->is_received_heartbeat());
    ASSERT_EQ(log.matching("Player 2 has reconnected").size(), 1u);
    EXPECT_EQ(log.matching("Player 2 has reconnected")[0].level, spdlog::level::info);

    tick();  // clears the flag only
    EXPECT_EQ(log.count_containing("Missed heartbeat"), 2u);
    echo(2, now_ms);  // count 0: nothing to report
    drain_incoming();
    EXPECT_EQ(log.count_containing("has reconnected"), 1u);
}

TEST_F(HeartbeatManagerTest, TheLabelShowsTheMeanRoundTripOfThePeersThatAnswered) {
    start();
    now_ms = 5000;
    tick();
    EXPECT_EQ(label(), "Ping: 0 ms");
    now_ms = 5010;
    echo(2, 5000);
    drain_incoming();  // the clock is read when the echo is handled
    now_ms = 5015;
    echo(3, 5000);
    drain_incoming();
    EXPECT_EQ(HeartbeatManagerTestAccess::record(*manager, 2)->get_latency(), 10);
    tick();
    EXPECT_EQ(label(), "Ping: 12 ms");
    tick();  // nobody answered since
    EXPECT_EQ(label(), "Ping: 0 ms");
}

TEST_F(HeartbeatManagerTest, APeersOwnHeartbeatIsEchoedToAllAndAThirdPlayersIsNot) {
    start();
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, 555)));
    deliver(2, message_bytes(game_events::HeartbeatEvent(3, 777)));  // player 2 echoing player 3
    deliver(9, message_bytes(game_events::HeartbeatEvent(LOCAL, 900)));  // an echo from a stranger
    drain_incoming();
    const auto beats = heartbeats(drain_outgoing());
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0].player_id, 2);
    EXPECT_EQ(beats[0].timestamp, 555);
    EXPECT_EQ(HeartbeatManagerTestAccess::record(*manager, 3)->get_latency(), 0);
}

TEST_F(HeartbeatManagerTest, APeersReportCountsOnlyForARemotePlayerOfTheMatch) {
    start();
    brondavel_test::LogCapture log;
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(2)));
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(LOCAL)));
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(42)));
    deliver(3, message_bytes(game_events::HeartbeatPlayerDisconnected(2)));
    drain_incoming();
    headless::flush_deferred_calls();
    EXPECT_EQ(disconnections->player_ids, (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(log.count_containing("has disconnected (identified by another player)"), 2u);
    EXPECT_TRUE(log.contains("Player 2 has disconnected (identified by another player)"));
    // The record is left to the game screen.
    EXPECT_TRUE(HeartbeatManagerTestAccess::record(*manager, 2)->is_player_connected());
}

TEST_F(HeartbeatManagerTest, ADroppedPlayerNoLongerCountsAndIsNeverReported) {
    start();
    brondavel_test::LogCapture log;
    now_ms = 100;
    tick();
    now_ms = 110;
    echo(2, 100);
    drain_incoming();
    now_ms = 120;
    echo(3, 100);
    drain_incoming();
    manager->player_disconnected(2);
    manager->player_disconnected(77);  // unknown: nothing
    tick();
    EXPECT_EQ(label(), "Ping: 20 ms");
    for (int beat = 0; beat < 6; ++beat) tick();
    headless::flush_deferred_calls();
    EXPECT_FALSE(log.contains("Player 2 has disconnected due to inactivity"));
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

TEST(PlayerHeartbeatTest, AccessorsChainAndCopiesTakeTheCurrentValues) {
    PlayerHeartbeat record;
    record.set_received_heartbeat(false).set_player_connected(false).set_latency(-5).set_missed_heartbeat_count(254);
    EXPECT_EQ(record.increment_missed_heartbeat_count(), 255);
    EXPECT_EQ(record.increment_missed_heartbeat_count(), 0);
    const PlayerHeartbeat copy(record);
    EXPECT_FALSE(copy.is_received_heartbeat());
    EXPECT_FALSE(copy.is_player_connected());
    EXPECT_EQ(copy.get_latency(), -5);
    EXPECT_EQ(copy.get_missed_heartbeat_count(), 0);
}

} // namespace
