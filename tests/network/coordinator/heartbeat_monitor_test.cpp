// The heartbeat rules without the engine, on a clock the test sets: records,
// missed beats, round trips of echoes and their mean, peers' reports.
#include "network/heartbeat_monitor.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t LOCAL = 1;
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
constexpr int64_t MAX = std::numeric_limits<int64_t>::max();

class HeartbeatMonitorTest : public ::testing::Test {
protected:
    void start(const std::vector<int64_t>& remote = {2, 3}) {
        std::vector<int64_t> players{LOCAL};
        players.insert(players.end(), remote.begin(), remote.end());
        monitor.start(LOCAL, players);
    }
    // The tick's steps at time `at`; returns the players declared disconnected.
    std::vector<int64_t> tick(int64_t at) {
        now = at;
        monitor.stamp_heartbeat();
        last_mean = monitor.mean_latency();
        return monitor.count_missed_heartbeats();
    }
    // A peer's echo of a heartbeat of ours sent at `sent`, arriving at `at`.
    void echo(int64_t sender, int64_t sent, int64_t at) {
        now = at;
        EXPECT_FALSE(monitor.receive_heartbeat(sender, LOCAL, sent));
    }
    const PlayerHeartbeat& record(int64_t player_id) {
        const PlayerHeartbeat* found = monitor.find_record(player_id);
        EXPECT_NE(found, nullptr);
        static const PlayerHeartbeat none;
        return found != nullptr ? *found : none;
    }

    std::atomic<int64_t> now{0};
    HeartbeatMonitor monitor{[this] { return now.load(); }};
    int64_t last_mean = -1;
};

TEST_F(HeartbeatMonitorTest, StartMakesAFreshRecordPerRemotePlayerAndKeepsExistingOnes) {
    EXPECT_FALSE(monitor.is_started());
    EXPECT_EQ(monitor.get_local_player_id(), 0);
    start();
    EXPECT_TRUE(monitor.is_started());
    EXPECT_EQ(monitor.get_local_player_id(), LOCAL);
    EXPECT_EQ(monitor.record_count(), 2u);
    EXPECT_EQ(monitor.find_record(LOCAL), nullptr);
    EXPECT_TRUE(record(2).is_received_heartbeat());
    EXPECT_TRUE(record(2).is_player_connected());
    EXPECT_EQ(record(2).get_latency(), 0);
    EXPECT_EQ(record(2).get_missed_heartbeat_count(), 0);

    tick(10);
    tick(20);
    monitor.start(LOCAL, {LOCAL, 2, 3, 4});
    EXPECT_EQ(monitor.record_count(), 3u);
    EXPECT_EQ(record(2).get_missed_heartbeat_count(), 1);
    EXPECT_EQ(record(4).get_missed_heartbeat_count(), 0);
}

TEST_F(HeartbeatMonitorTest, BeforeStartEveryMessageIsDropped) {
    EXPECT_FALSE(monitor.receive_heartbeat(2, 2, 5));
    EXPECT_FALSE(monitor.receive_heartbeat(2, 0, 5));
    EXPECT_FALSE(monitor.receive_disconnection_report(2));
    EXPECT_EQ(monitor.record_count(), 0u);
}

TEST_F(HeartbeatMonitorTest, WarningsAtOneTwoThreeMissesAndOneDisconnectAtTheFourth) {
    start();
    brondavel_test::LogCapture log;
    // Player 3 answers every beat, player 2 never does.
    for (int beat = 1; beat <= 4; ++beat) {
        EXPECT_TRUE(tick(1000 * beat).empty());
        echo(3, 1000 * beat, 1000 * beat + 5);
    }
    const auto misses = log.matching("Missed heartbeat from player");
    ASSERT_EQ(misses.size(), 3u);
    for (int count = 1; count <= 3; ++count) {
        EXPECT_EQ(misses[count - 1].message, "Missed heartbeat from player 2. Missed count: " + std::to_string(count));
        EXPECT_EQ(misses[count - 1].level, spdlog::level::warn);
    }
    EXPECT_EQ(tick(5000), std::vector<int64_t>{2});
    EXPECT_TRUE(log.contains("Player 2 has disconnected due to inactivity. Missed count: 4"));
    EXPECT_FALSE(record(2).is_player_connected());
    for (int later = 6; later < 9; ++later) {
        EXPECT_TRUE(tick(1000 * later).empty());
    }
    EXPECT_EQ(log.count_containing("has disconnected due to inactivity"), 1u);
    EXPECT_EQ(log.count_containing("Missed heartbeat from player 2"), 3u);
}

TEST_F(HeartbeatMonitorTest, ASilentPeersCountStopsAt255AndItsWarningsNeverReturn) {
    start({2});
    brondavel_test::LogCapture log;
    std::vector<int64_t> disconnected;
    for (int beat = 1; beat <= 600; ++beat) {
        for (const int64_t id : tick(beat)) {
            disconnected.push_back(id);
        }
    }
    EXPECT_EQ(record(2).get_missed_heartbeat_count(), 255);
    EXPECT_EQ(log.count_containing("Missed heartbeat from player 2"), 3u);
    EXPECT_EQ(disconnected, std::vector<int64_t>{2});
}

TEST_F(HeartbeatMonitorTest, AnEchoResetsTheMissedCount) {
    start({2});
    brondavel_test::LogCapture log;
    for (int beat = 1; beat <= 3; ++beat) {
        tick(beat * 100);
    }
    EXPECT_EQ(record(2).get_missed_heartbeat_count(), 2);
    echo(2, 300, 310);
    EXPECT_EQ(record(2).get_missed_heartbeat_count(), 0);
    EXPECT_TRUE(record(2).is_received_heartbeat());
    EXPECT_EQ(record(2).get_latency(), 10);
    ASSERT_EQ(log.matching("Player 2 has reconnected").size(), 1u);
    EXPECT_EQ(log.matching("Player 2 has reconnected")[0].level, spdlog::level::info);

    tick(400); // clears the flag only
    EXPECT_EQ(log.count_containing("Missed heartbeat"), 2u);
    echo(2, 400, 401); // count 0: nothing to report
    EXPECT_EQ(log.count_containing("has reconnected"), 1u);
}

TEST_F(HeartbeatMonitorTest, TheMeanCoversTheConnectedPeersThatAnsweredSinceTheLastTick) {
    start({2, 3, 4});
    tick(5000);
    EXPECT_EQ(last_mean, 0);
    echo(2, 5000, 5010);
    echo(3, 5000, 5015);
    echo(4, 5000, 5100);
    monitor.player_disconnected(4);
    monitor.player_disconnected(77); // unknown: nothing
    tick(6000);
    EXPECT_EQ(last_mean, 12); // (10 + 15) / 2, truncated; 4 no longer counts
    tick(7000);               // nobody answered since
    EXPECT_EQ(last_mean, 0);
}

TEST_F(HeartbeatMonitorTest, OnlyAnEchoOfOneOfOurLatestHeartbeatsIsMeasured) {
    struct Case {
        const char* name;
        int64_t timestamp;
        bool measured;
    };
    // Heartbeats at 100, 200, ... 1000; the echo arrives at 1050.
    const Case cases[] = {
        {"the latest", 1000, true},       {"the oldest in the window", 600, true},
        {"one tick too old", 500, false}, {"never sent", 950, false},
        {"in the future", 1100, false},   {"the smallest time", MIN, false},
        {"the largest time", MAX, false}, {"zero", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeartbeatMonitor fresh{[this] { return now.load(); }};
        fresh.start(LOCAL, {LOCAL, 2});
        for (int64_t beat = 1; beat <= 10; ++beat) {
            now = beat * 100;
            fresh.stamp_heartbeat();
            fresh.count_missed_heartbeats();
        }
        now = 1050;
        EXPECT_FALSE(fresh.receive_heartbeat(2, LOCAL, c.timestamp));
        const PlayerHeartbeat* peer = fresh.find_record(2);
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(peer->is_received_heartbeat(), c.measured);
        EXPECT_EQ(peer->get_latency(), c.measured ? 1050 - c.timestamp : 0);
        EXPECT_EQ(peer->get_missed_heartbeat_count(), c.measured ? 0 : 9);
    }
}

TEST_F(HeartbeatMonitorTest, RoundTripsAndTheirMeanNeverOverflow) {
    start({2, 3});
    // A round trip too long for the range is dropped.
    tick(MIN);
    echo(2, MIN, MAX);
    EXPECT_EQ(record(2).get_latency(), 0);
    EXPECT_FALSE(record(2).is_received_heartbeat());
    // Two round trips whose sum leaves the range.
    const int64_t sent = -(MAX / 4);
    const int64_t at = MAX / 2;
    tick(sent);
    echo(2, sent, at);
    echo(3, sent, at);
    EXPECT_EQ(record(2).get_latency(), at - sent);
    tick(at);
    EXPECT_EQ(last_mean, at - sent);
}

TEST_F(HeartbeatMonitorTest, APeersOwnHeartbeatIsToBeEchoedAndAThirdPlayersIsNot) {
    start();
    tick(900);
    EXPECT_TRUE(monitor.receive_heartbeat(2, 2, 555));
    EXPECT_TRUE(monitor.receive_heartbeat(2, 2, MIN));  // not ours: passed on unchanged, never measured
    EXPECT_FALSE(monitor.receive_heartbeat(2, 3, 777)); // player 2 echoing player 3
    now = 950;
    EXPECT_FALSE(monitor.receive_heartbeat(9, LOCAL, 900)); // an echo from a stranger
    EXPECT_EQ(monitor.find_record(9), nullptr);
    EXPECT_EQ(record(3).get_latency(), 0);
}

TEST_F(HeartbeatMonitorTest, APeersReportCountsOnlyForARemotePlayerOfTheMatch) {
    start();
    brondavel_test::LogCapture log;
    struct Case {
        int64_t reported;
        bool passed_on;
    };
    const Case cases[] = {{2, true}, {LOCAL, false}, {42, false}, {2, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(monitor.receive_disconnection_report(c.reported), c.passed_on) << c.reported;
    }
    EXPECT_EQ(log.count_containing("has disconnected (identified by another player)"), 2u);
    EXPECT_TRUE(log.contains("Player 2 has disconnected (identified by another player)"));
    // The record is left to the owner.
    EXPECT_TRUE(record(2).is_player_connected());
}

TEST_F(HeartbeatMonitorTest, ADroppedPlayerIsNeverDeclaredDisconnected) {
    start();
    monitor.player_disconnected(2);
    std::vector<int64_t> disconnected;
    for (int beat = 1; beat <= 8; ++beat) {
        for (const int64_t id : tick(beat)) {
            disconnected.push_back(id);
        }
    }
    EXPECT_EQ(disconnected, std::vector<int64_t>{3});
}

TEST(HeartbeatMonitorThreadsTest, TheReceivingThreadSeesTheWholeTableOnceStarted) {
    // Many players, so that a table published before it was full would be seen half-filled.
    constexpr int64_t PLAYERS = 20000;
    std::vector<int64_t> players;
    for (int64_t id = 1; id <= PLAYERS; ++id) {
        players.push_back(id);
    }
    HeartbeatMonitor monitor{[] { return int64_t{0}; }};
    spdlog::default_logger(); // the log's registry before a second thread logs

    size_t seen_at_start = 0;
    bool report_passed = false;
    std::thread incoming([&] {
        while (!monitor.is_started()) {
            monitor.receive_heartbeat(PLAYERS, PLAYERS, 1);
            monitor.receive_disconnection_report(PLAYERS);
        }
        seen_at_start = monitor.record_count();
        report_passed = monitor.receive_disconnection_report(PLAYERS);
    });
    monitor.start(LOCAL, players);
    incoming.join();
    EXPECT_EQ(seen_at_start, static_cast<size_t>(PLAYERS - 1));
    EXPECT_TRUE(report_passed);
}

TEST(HeartbeatMonitorThreadsTest, EchoesWhileTheOwnerTicks) {
    std::atomic<int64_t> clock{0};
    HeartbeatMonitor monitor{[&] { return clock.fetch_add(1); }};
    monitor.start(LOCAL, {LOCAL, 2, 3});
    spdlog::default_logger(); // the log's registry before a second thread logs
    std::atomic<bool> done{false};
    std::atomic<int64_t> latest{-1};
    std::thread incoming([&] {
        while (!done.load()) {
            const int64_t sent = latest.load();
            monitor.receive_heartbeat(2, LOCAL, sent);
            monitor.receive_heartbeat(3, 3, sent);
            monitor.receive_disconnection_report(LOCAL);
        }
    });
    for (int beat = 0; beat < 2000; ++beat) {
        latest = monitor.stamp_heartbeat();
        monitor.mean_latency();
        monitor.count_missed_heartbeats();
    }
    done = true;
    incoming.join();
    const PlayerHeartbeat* peer = monitor.find_record(2);
    ASSERT_NE(peer, nullptr);
    EXPECT_GE(peer->get_latency(), 0);
}

TEST(PlayerHeartbeatTest, AccessorsChainCopiesTakeTheCurrentValuesAndTheCountStopsAt255) {
    PlayerHeartbeat record;
    record.set_received_heartbeat(false).set_player_connected(false).set_latency(-5).set_missed_heartbeat_count(253);
    EXPECT_EQ(record.increment_missed_heartbeat_count(), 254);
    EXPECT_EQ(record.increment_missed_heartbeat_count(), 255);
    EXPECT_EQ(record.increment_missed_heartbeat_count(), 255);
    const PlayerHeartbeat copy(record);
    EXPECT_FALSE(copy.is_received_heartbeat());
    EXPECT_FALSE(copy.is_player_connected());
    EXPECT_EQ(copy.get_latency(), -5);
    EXPECT_EQ(copy.get_missed_heartbeat_count(), 255);
}

} // namespace
