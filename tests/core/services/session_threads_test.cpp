#include "autoload/game_session_data.hpp"

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The network threads ask whether the session is online and whether a player
// has a record while the main thread fills and clears it.
TEST(SessionThreads, OnlineFlagIsReadableWhileTheMainThreadChangesPlayers) {
    headless::initialize();
    GameSessionData* session = memnew(GameSessionData);
    std::atomic<bool> running{true};
    std::atomic<int> online_reads{0};
    std::thread network([&] {
        while (running.load()) {
            if (session->is_playing_online()) {
                online_reads.fetch_add(1);
            }
            (void)session->has_player(2);
        }
    });
    for (int round = 0; round < 2000; ++round) {
        session->clear()
            .add_player(GamePlayer(1, "one", 1, true, 0, 0))
            .add_player(GamePlayer(2, "two", 1, false, 0, 1));
        EXPECT_TRUE(session->is_playing_online());
        EXPECT_TRUE(session->has_player(2));
        EXPECT_FALSE(session->has_player(3));
    }
    running = false;
    network.join();
    godot::memdelete(session);
}

} // namespace
