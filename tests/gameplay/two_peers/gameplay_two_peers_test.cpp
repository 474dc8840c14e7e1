// Two player processes, each the game project's services with a gold manager
// and an enemy container on its own engine, linked over real ICE agents on
// 127.0.0.1 (their descriptions pass through this driver as they would
// through the sync server).
#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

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

class GameplayTwoPeers : public brondavel_test::PeerPairTest {
protected:
    GameplayTwoPeers() : PeerPairTest("brondavel-gold") {}

    void SetUp() override { ASSERT_TRUE(start_peers()); }

    // Waits until both peers report this gold state.
    void expect_gold_on_both(const std::string& state) {
        for (PeerProcess* peer : peers()) {
            EXPECT_TRUE(peer->wait_until([&](const std::vector<std::string>& lines) {
                return last_gold(lines) == state;
            })) << peer->name()
                << " reports " << last_gold(peer->lines()) << ", expected " << state;
        }
    }
};

TEST_F(GameplayTwoPeers, AKilledEnemyDropsOnePickupOnBothAndACollectedOneIsGoneOnBothWithOneScore) {
    ASSERT_TRUE(link());
    for (PeerProcess* peer : peers()) {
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

    expect_both_quit();
    // No peer ever held two pickups of one id or counted one twice.
    for (PeerProcess* peer : peers()) {
        for (const auto& line : peer->lines_starting_with("@ gold ")) {
            EXPECT_TRUE(line == "@ gold ids= score=0" || line == "@ gold ids=5 score=0" ||
                        line == "@ gold ids= score=10" || line == "@ gold ids=6 score=10" ||
                        line == "@ gold ids= score=20")
                << peer->name() << ": " << line;
        }
    }
    expect_no_sanitizer_reports();
}

} // namespace
