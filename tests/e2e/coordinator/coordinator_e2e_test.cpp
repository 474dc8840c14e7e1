// Two player processes, each the game project's services on its own engine,
// linked over real ICE agents on 127.0.0.1: their descriptions pass through
// this driver as they would through the sync server.
#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <memory>
#include <regex>
#include <string>

namespace {

using brondavel_test::PeerProcess;

std::unique_ptr<PeerProcess> start_peer(const std::string& name, const brondavel_test::TempDir& user_dir) {
    auto peer = std::make_unique<PeerProcess>(name, BRONDAVEL_E2E_PEER,
                                              std::vector<std::string>{"--user-dir", user_dir.path().string()});
    EXPECT_TRUE(peer->wait_for_line("@ ready")) << peer->output();
    return peer;
}

// What a sanitizer build reports in a peer.
bool sanitizer_reported(const PeerProcess& peer) {
    for (const auto& line : peer.lines()) {
        if (line.find("ThreadSanitizer") != std::string::npos || line.find("AddressSanitizer") != std::string::npos ||
            line.find("runtime error:") != std::string::npos || line.find("LeakSanitizer") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The description a peer reported for `player`, hex-encoded.
// Ticks reported so far.
std::vector<std::string> ticks(const PeerProcess& peer) { return peer.lines_starting_with("@ tick "); }

class CoordinatorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        a = start_peer("player1", dir_a);
        b = start_peer("player2", dir_b);
        ASSERT_FALSE(HasFailure());
    }

    void TearDown() override {
        if (HasFailure() || std::getenv("BRONDAVEL_E2E_VERBOSE") != nullptr) {
            std::cerr << a->output() << b->output();
        }
    }

    void link() { ASSERT_TRUE(brondavel_test::link_peer_pair(*a, *b)); }

    brondavel_test::TempDir dir_a{"brondavel-peer1"};
    brondavel_test::TempDir dir_b{"brondavel-peer2"};
    std::unique_ptr<PeerProcess> a;
    std::unique_ptr<PeerProcess> b;
};

TEST_F(CoordinatorEndToEnd, MessagesReachTheObserverOfTheirTypeInTheOtherProcess) {
    link();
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

    a->send("quit");
    b->send("quit");
    EXPECT_EQ(a->wait_exit(), 0) << a->output();
    EXPECT_EQ(b->wait_exit(), 0) << b->output();
    EXPECT_TRUE(a->wait_for_line("@ stopped"));
    EXPECT_FALSE(sanitizer_reported(*a)) << a->output();
    EXPECT_FALSE(sanitizer_reported(*b)) << b->output();
}

TEST_F(CoordinatorEndToEnd, HeartbeatsMeasureTheLinkAndAKilledPlayerIsDeclaredDisconnected) {
    link();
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
    EXPECT_FALSE(sanitizer_reported(*a)) << a->output();
}

} // namespace
