// Two player processes, each the game project's services with a gold manager,
// an enemy container and a spear manager on its own engine, linked over real
// ICE agents on 127.0.0.1: a spear dropped on one falls on the other's copy of
// its enemy there.
#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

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

class FallingSpearsTwoPeers : public ::testing::Test {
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

    brondavel_test::TempDir dir_a{"brondavel-spears1"};
    brondavel_test::TempDir dir_b{"brondavel-spears2"};
    std::unique_ptr<PeerProcess> a;
    std::unique_ptr<PeerProcess> b;
};

TEST_F(FallingSpearsTwoPeers, ASpearDroppedOnOnePeerFallsOnTheOthersCopyOfItsEnemy) {
    ASSERT_TRUE(brondavel_test::link_peer_pair(*a, *b));
    for (PeerProcess* peer : {a.get(), b.get()}) {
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
    for (PeerProcess* peer : {a.get(), b.get()}) {
        EXPECT_TRUE(peer->wait_for_line("@ spears 1>5")) << peer->name();
    }
    // The copy falls onto the second player's enemy and kills it; its death
    // reaches the first player's machine, both drop its pickup and, once the
    // death has played, no spear follows it.
    EXPECT_TRUE(b->wait_for_line("@ spears 1>none!")) << b->name();
    EXPECT_TRUE(a->wait_for_line("@ spears 1>none")) << a->name();
    for (PeerProcess* peer : {a.get(), b.get()}) {
        EXPECT_TRUE(peer->wait_for_line("@ gold ids=5 score=0")) << peer->name();
    }
    // Only the copy killed; the second player never had a spear of its own.
    for (const auto& line : a->lines_starting_with("@ spears ")) {
        EXPECT_EQ(line.find('!'), std::string::npos) << line;
    }
    for (const auto& line : b->lines_starting_with("@ spears ")) {
        EXPECT_EQ(line.find(','), std::string::npos) << line;
    }

    a->send("quit");
    b->send("quit");
    EXPECT_EQ(a->wait_exit(), 0) << a->output();
    EXPECT_EQ(b->wait_exit(), 0) << b->output();
    for (PeerProcess* peer : {a.get(), b.get()}) {
        EXPECT_FALSE(sanitizer_reported(*peer)) << peer->output();
    }
}

} // namespace
