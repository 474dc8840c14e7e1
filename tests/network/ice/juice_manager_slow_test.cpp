#include "ice_test_peer.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ice_test;

constexpr int64_t ALICE = 1001;
constexpr int64_t BOB = 2002;
constexpr int64_t STREAM = 5;

// Bob's agent disappears without a word; Alice's agent stops getting answers
// to its consent checks and reports the link FAILED.
TEST(JuiceManagerSlow, VanishedPeerIsReportedFailed) {
    brondavel_test::LogCapture log;
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    ASSERT_TRUE(bob.manager.disconnect_player(ALICE));
    ASSERT_TRUE(alice.events.wait_state(BOB, ICEConnectionState::FAILED, std::chrono::seconds(120)));
    const auto states = alice.events.states();
    EXPECT_EQ(states.back().state, ICEConnectionState::FAILED);
    EXPECT_EQ(states.back().player_id, BOB);
    EXPECT_EQ(states.back().stream_id, STREAM);
    EXPECT_TRUE(log.contains("Juice Agent for player 2002 changed state to FAILED (failed)"));
    alice.manager.stop();
}

} // namespace
