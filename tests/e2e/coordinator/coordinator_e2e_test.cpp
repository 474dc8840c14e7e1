// Two player processes, each the game project's services on its own engine,
// linked over real ICE agents on 127.0.0.1: their descriptions pass through
// this driver as they would through the sync server.
#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

// Ticks reported so far.
std::vector<std::string> ticks(const PeerProcess& peer) { return peer.lines_starting_with("@ tick "); }

class CoordinatorEndToEnd : public brondavel_test::PeerPairTest {
protected:
    CoordinatorEndToEnd() : PeerPairTest("brondavel-peer") {}

    void SetUp() override { ASSERT_TRUE(start_peers()); }
};

TEST_F(CoordinatorEndToEnd, MessagesReachTheObserverOfTheirTypeInTheOtherProcess) {
    ASSERT_TRUE(link());
    b->send("observe GOLD_COLLECTED VOICE_MESSAGE");
    a->send("observe ENEMY_DIED");
    ASSERT_TRUE(b->wait_for_line("@ ok observe"));
    ASSERT_TRUE(a->wait_for_line("@ ok observe"));

    a->send("send GOLD_COLLECTED 42");
    a->send("send ENEMY_DIED 5"); // b observes no enemy deaths
    b->send("send ENEMY_DIED 7");
    a->send("send VOICE_MESSAGE hello");
    EXPECT_TRUE(b->wait_for_line("@ received GOLD_COLLECTED from 1 gold_id=42")) << b->output();
    EXPECT_TRUE(a->wait_for_line("@ received ENEMY_DIED from 2 enemy_id=7")) << a->output();
    EXPECT_TRUE(b->wait_for_line("@ received VOICE_MESSAGE from 1 text=hello")) << b->output();
    EXPECT_TRUE(b->lines_starting_with("@ received ENEMY_DIED").empty());
    EXPECT_TRUE(a->lines_starting_with("@ received GOLD_COLLECTED").empty());

    expect_both_quit();
    EXPECT_TRUE(a->wait_for_line("@ stopped"));
    expect_no_sanitizer_reports();
}

TEST_F(CoordinatorEndToEnd, HeartbeatsMeasureTheLinkAndAKilledPlayerIsDeclaredDisconnected) {
    ASSERT_TRUE(link());
    // The second player answers before the first one beats.
    b->send("heartbeat 0.25");
    ASSERT_TRUE(b->wait_for_line("@ ok heartbeat")) << b->output();
    a->send("heartbeat 0.25");

    // Several ticks of a live link: the label shows a number and the peer
    // stays connected (a late echo may count one miss on a loaded machine).
    ASSERT_TRUE(a->wait_until([&](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("@ tick ", 0) == 0; }) >= 6;
    })) << a->output();
    const std::regex healthy(R"(@ tick \d+ label=Ping: \d+ ms 2:missed=[0-2],connected=1)");
    for (const auto& tick : ticks(*a)) {
        EXPECT_TRUE(std::regex_match(tick, healthy)) << tick;
    }
    EXPECT_TRUE(a->lines_starting_with("@ disconnected").empty());

    b->kill();
    EXPECT_EQ(b->wait_exit(), -1);
    ASSERT_TRUE(a->wait_for_line("@ disconnected 2")) << a->output();
    const auto output = a->output();
    for (int count = 1; count <= 3; ++count) {
        EXPECT_NE(output.find("Missed heartbeat from player 2. Missed count: " + std::to_string(count)),
                  std::string::npos);
    }
    EXPECT_NE(output.find("Player 2 has disconnected due to inactivity. Missed count: 4"), std::string::npos);

    // A few more ticks: the player is not announced again.
    const size_t seen = ticks(*a).size();
    ASSERT_TRUE(a->wait_until([&](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                   return line.rfind("@ tick ", 0) == 0;
               }) >= static_cast<long>(seen + 3);
    }));
    EXPECT_EQ(a->lines_starting_with("@ disconnected").size(), 1u);
    EXPECT_TRUE(std::regex_search(ticks(*a).back(), std::regex("2:missed=\\d+,connected=0")));

    a->send("quit");
    EXPECT_EQ(a->wait_exit(), 0) << a->output();
    EXPECT_FALSE(brondavel_test::sanitizer_reported(*a)) << a->output();
}

} // namespace
