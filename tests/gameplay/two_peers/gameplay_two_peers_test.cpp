// Two player processes, each the game project's services with a gold manager
// and an enemy container on its own engine, linked over real ICE agents on
// 127.0.0.1 (their descriptions pass through this driver as they would
// through the sync server).
#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

std::unique_ptr<PeerProcess> start_peer(const std::string& name, const brondavel_test::TempDir& user_dir) {
    auto peer = std::make_unique<PeerProcess>(name, BRONDAVEL_E2E_PEER,
                                              std::vector<std::string>{"--user-dir", user_dir.path().string()});
    EXPECT_TRUE(peer->wait_for_line("@ ready")) << peer->output();
    return peer;
}

bool sanitizer_reported(const PeerProcess& peer) {
    for (const auto& line : peer.lines()) {
        if (line.find("ThreadSanitizer") != std::string::npos || line.find("AddressSanitizer") != std::string::npos ||
            line.find("runtime error:") != std::string::npos || line.find("LeakSanitizer") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The last gold report among `lines` ("ids=... score=N"), empty before the first.
std::string last_gold(const std::vector<std::string>& lines) {
    const std::string prefix = "@ gold ";
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind(prefix, 0) == 0) {
            return line->substr(prefix.size());
        }
    }
    return {};
}

class GameplayTwoPeers : public ::testing::Test {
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

    // Waits until both peers report this gold state.
    void expect_gold_on_both(const std::string& state) {
        for (PeerProcess* peer : {a.get(), b.get()}) {
            EXPECT_TRUE(peer->wait_until([&](const std::vector<std::string>& lines) {
                return last_gold(lines) == state;
            })) << peer->name()
                << " reports " << last_gold(peer->lines()) << ", expected " << state;
        }
    }

    brondavel_test::TempDir dir_a{"brondavel-gold1"};
    brondavel_test::TempDir dir_b{"brondavel-gold2"};
    std::unique_ptr<PeerProcess> a;
    std::unique_ptr<PeerProcess> b;
};

TEST_F(GameplayTwoPeers, AKilledEnemyDropsOnePickupOnBothAndACollectedOneIsGoneOnBothWithOneScore) {
    link();
    for (PeerProcess* peer : {a.get(), b.get()}) {
        peer->send("gold");
        peer->send("enemy 5");
        peer->send("enemy 6");
        ASSERT_TRUE(peer->wait_for_line("@ ok enemy")) << peer->output();
    }
    expect_gold_on_both("ids= score=0");

    // The second player's hit: both copies die, each peer drops a pickup and
    // announces it, and the other's announcement adds nothing.
    b->send("kill 5");
    ASSERT_TRUE(b->wait_for_line("@ ok kill")) << b->output();
    expect_gold_on_both("ids=5 score=0");

    // The first player collects it: one count, on both.
    a->send("collect 5");
    expect_gold_on_both("ids= score=10");

    // The other enemy, killed on the first player's machine, then collected
    // on the second's: the scores add up to the same total on both.
    a->send("kill 6");
    expect_gold_on_both("ids=6 score=10");
    b->send("collect 6");
    expect_gold_on_both("ids= score=20");

    a->send("quit");
    b->send("quit");
    EXPECT_EQ(a->wait_exit(), 0) << a->output();
    EXPECT_EQ(b->wait_exit(), 0) << b->output();
    // No peer ever held two pickups of one id or counted one twice.
    for (PeerProcess* peer : {a.get(), b.get()}) {
        for (const auto& line : peer->lines_starting_with("@ gold ")) {
            EXPECT_TRUE(line == "@ gold ids= score=0" || line == "@ gold ids=5 score=0" ||
                        line == "@ gold ids= score=10" || line == "@ gold ids=6 score=10" ||
                        line == "@ gold ids= score=20")
                << peer->name() << ": " << line;
        }
        EXPECT_FALSE(sanitizer_reported(*peer)) << peer->output();
    }
}

} // namespace
