#pragma once

#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace brondavel_test {

// A test with two processes of the end-to-end peer program (tests/e2e/peer),
// players 1 and 2, each the game project's services on its own engine with a
// user folder of its own. The test starts them, links them over real ICE
// agents on 127.0.0.1 (their descriptions pass through the test as they would
// through the sync server) and drives them line by line. On a failure, or with
// BRONDAVEL_E2E_VERBOSE set, both players' output goes to standard error.
//
// Threads: each PeerProcess reads its child's output on a thread of its own;
// the test's thread drives both.
class PeerPairTest : public ::testing::Test {
protected:
    // `dir_prefix` names the players' user folders ("<dir_prefix>1-...", "<dir_prefix>2-...").
    explicit PeerPairTest(const std::string& dir_prefix);

    // Shows both players' output as said above, then ends their processes.
    void TearDown() override;

    // Starts both players, each with its user folder and then `args_a` or
    // `args_b`, and waits until both are ready.
    ::testing::AssertionResult start_peers(const std::vector<std::string>& args_a = {},
                                           const std::vector<std::string>& args_b = {});
    // Links the two players as the lobby does (link_peer_pair).
    ::testing::AssertionResult link();
    // Both players quit; each process must end with 0.
    void expect_both_quit();
    // Neither player's output holds a sanitizer's report.
    void expect_no_sanitizer_reports() const;

    std::array<PeerProcess*, 2> peers() const { return {a.get(), b.get()}; }

    TempDir dir_a;
    TempDir dir_b;
    std::unique_ptr<PeerProcess> a;
    std::unique_ptr<PeerProcess> b;
};

// Whether a sanitizer build reported a problem in the process's output.
bool sanitizer_reported(const PeerProcess& peer);

} // namespace brondavel_test
