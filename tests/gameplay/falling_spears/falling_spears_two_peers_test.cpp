// Two player processes, each the game project's services with a gold manager,
// an enemy container and a spear manager on its own engine, linked over real
// ICE agents on 127.0.0.1: a spear dropped on one falls on the other's copy of
// its enemy there.
#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

class FallingSpearsTwoPeers : public brondavel_test::PeerPairTest {
protected:
    FallingSpearsTwoPeers() : PeerPairTest("brondavel-spears") {}

    void SetUp() override { ASSERT_TRUE(start_peers()); }
};

TEST_F(FallingSpearsTwoPeers, ASpearDroppedOnOnePeerFallsOnTheOthersCopyOfItsEnemy) {
    ASSERT_TRUE(link());
    for (PeerProcess* peer : peers()) {
        peer->send("gold");
        peer->send("enemy 5");
        peer->send("spears");
        ASSERT_TRUE(peer->wait_for_line("@ ok spears")) << peer->output();
    }

    // On the first player's machine the enemy flies above the spears' drop
    // height, so only the second player's copy of the spear can kill it.
    a->send("lift 5 30");
    ASSERT_TRUE(a->wait_for_line("@ ok lift")) << a->output();

    a->send("spear");
    ASSERT_TRUE(a->wait_for_line("@ ok spear")) << a->output();
    // The first player's spear 1, and the second player's copy of it, each on
    // the enemy 5 of its own machine.
    for (PeerProcess* peer : peers()) {
        EXPECT_TRUE(peer->wait_for_line("@ spears 1>5")) << peer->name();
    }
    // The copy falls onto the second player's enemy and kills it; its death
    // reaches the first player's machine, both drop its pickup and, once the
    // death has played, no spear follows it.
    EXPECT_TRUE(b->wait_for_line("@ spears 1>none!")) << b->name();
    EXPECT_TRUE(a->wait_for_line("@ spears 1>none")) << a->name();
    for (PeerProcess* peer : peers()) {
        EXPECT_TRUE(peer->wait_for_line("@ gold ids=5 score=0")) << peer->name();
    }
    // Only the copy killed; the second player never had a spear of its own.
    for (const auto& line : a->lines_starting_with("@ spears ")) {
        EXPECT_EQ(line.find('!'), std::string::npos) << line;
    }
    for (const auto& line : b->lines_starting_with("@ spears ")) {
        EXPECT_EQ(line.find(','), std::string::npos) << line;
    }

    expect_both_quit();
    expect_no_sanitizer_reports();
}

} // namespace
