#include "brondavel_test/peer_pair_test.hpp"

#include <cstdlib>
#include <iostream>

namespace brondavel_test {

namespace {

std::unique_ptr<PeerProcess> start_peer(const std::string& name, const TempDir& user_dir,
                                        const std::vector<std::string>& args) {
    // SDL's dummy audio driver unless the test names another (a later --env
    // wins). Left to choose, SDL takes ALSA where the machine has it, whose
    // device-watching thread runs at the lowest priority and is joined when
    // the voice service stops: on cores kept busy by other work, and with
    // ThreadSanitizer's slow interception of the libraries ALSA loads, a peer
    // waited minutes for it to end.
    std::vector<std::string> all{"--user-dir", user_dir.path().string(), "--env", "SDL_AUDIODRIVER=dummy"};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<PeerProcess>(name, BRONDAVEL_E2E_PEER, all);
}

} // namespace

PeerPairTest::PeerPairTest(const std::string& dir_prefix) : dir_a(dir_prefix + "1"), dir_b(dir_prefix + "2") {}

void PeerPairTest::TearDown() {
    if (HasFailure() || std::getenv("BRONDAVEL_E2E_VERBOSE") != nullptr) {
        std::cerr << (a ? a->output() : "") << (b ? b->output() : "");
    }
    // Ended before the fixture's own folders go.
    a.reset();
    b.reset();
}

::testing::AssertionResult PeerPairTest::start_peers(const std::vector<std::string>& args_a,
                                                     const std::vector<std::string>& args_b) {
    a = start_peer("player1", dir_a, args_a);
    b = start_peer("player2", dir_b, args_b);
    for (const PeerProcess* peer : peers()) {
        if (!peer->wait_for_line("@ ready")) {
            return ::testing::AssertionFailure() << peer->name() << " is not ready\n" << peer->output();
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PeerPairTest::link() { return link_peer_pair(*a, *b); }

void PeerPairTest::expect_both_quit() {
    for (PeerProcess* peer : peers()) {
        peer->send("quit");
    }
    for (PeerProcess* peer : peers()) {
        EXPECT_EQ(peer->wait_exit(), 0) << peer->output();
    }
}

void PeerPairTest::expect_no_sanitizer_reports() const {
    for (const PeerProcess* peer : peers()) {
        EXPECT_FALSE(sanitizer_reported(*peer)) << peer->output();
    }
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

} // namespace brondavel_test
