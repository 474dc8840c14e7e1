#include "autoload/network_traversal_manager.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace godot;

namespace {

ICEOptions options_for(int64_t player_id, int64_t stream_id) {
    ICEOptions options{};
    options.stream_id = stream_id;
    options.player_id = player_id;
    options.stun_server_port = 0; // no STUN server, no relay: host candidates only
    options.is_local_id_lower = true;
    return options;
}

template <typename Condition>
bool wait_for(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class NetworkTraversalManagerTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        manager = add_to_root(memnew(NetworkTraversalManager));
    }
    NetworkTraversalManager* manager = nullptr;
};

TEST_F(NetworkTraversalManagerTest, RequestIdBookkeeping) {
    EXPECT_EQ(manager->get_ice_request_id(7), INT64_MIN);

    ASSERT_TRUE(manager->create_stream(options_for(7, 100)));
    EXPECT_EQ(manager->get_ice_request_id(7), 100);
    // A second stream for the player overwrites the id, and its agent
    // replaces the first: one disconnect removes the player.
    ASSERT_TRUE(manager->create_stream(options_for(7, 101)));
    EXPECT_EQ(manager->get_ice_request_id(7), 101);
    EXPECT_EQ(manager->get_stream_id(7), std::optional<int64_t>(101));

    EXPECT_TRUE(manager->disconnect_player(7));
    EXPECT_EQ(manager->get_ice_request_id(7), INT64_MIN);
    EXPECT_FALSE(manager->get_stream_id(7).has_value());

    ASSERT_TRUE(manager->create_stream(options_for(8, 200)));
    manager->stop_ice_manager();
    EXPECT_EQ(manager->get_ice_request_id(8), INT64_MIN);
    EXPECT_FALSE(manager->is_ice_gathering_state());

    // Usable again after a stop; the gathering state stays false.
    ASSERT_TRUE(manager->create_stream(options_for(9, 300)));
    EXPECT_EQ(manager->get_ice_request_id(9), 300);
    EXPECT_FALSE(manager->is_ice_gathering_state());
}

TEST_F(NetworkTraversalManagerTest, DisconnectingAnUnknownPlayerChangesNothing) {
    ASSERT_TRUE(manager->create_stream(options_for(1, 10)));
    EXPECT_FALSE(manager->disconnect_player(2));
    EXPECT_EQ(manager->get_ice_request_id(1), 10);
    EXPECT_TRUE(manager->get_stream_id(1).has_value());
}

TEST_F(NetworkTraversalManagerTest, BroadcastOfNothingSucceedsWithoutReachingTheTransport) {
    brondavel_test::LogCapture capture;
    std::string empty;
    EXPECT_TRUE(manager->broadcast(empty));
    EXPECT_TRUE(manager->broadcast({nullptr, 0}));
    EXPECT_TRUE(capture.records().empty());
    std::string one = "x";
    EXPECT_FALSE(manager->broadcast(one)); // no agents
}

TEST_F(NetworkTraversalManagerTest, CallbacksSurviveAStopAndCanBeCleared) {
    std::atomic<int> completed{0};
    manager->set_on_candidate_gathering_complete([&](int64_t, int64_t, bool) { completed.fetch_add(1); });
    manager->clear_callbacks()->stop_ice_manager();
    ASSERT_TRUE(manager->create_stream(options_for(3, 30)));
    // The description is there once gathering has finished, which is when the
    // cleared callback would have run.
    EXPECT_TRUE(wait_for([&] { return manager->get_ice_sdp_string(3).has_value(); }));
    EXPECT_EQ(completed.load(), 0);

    manager->set_on_candidate_gathering_complete([&](int64_t player, int64_t stream, bool success) {
        EXPECT_EQ(player, 4);
        EXPECT_EQ(stream, 40);
        EXPECT_TRUE(success);
        completed.fetch_add(1);
    });
    manager->stop_ice_manager();
    ASSERT_TRUE(manager->create_stream(options_for(4, 40)));
    EXPECT_TRUE(wait_for([&] { return completed.load() == 1; }));
    EXPECT_TRUE(manager->get_ice_sdp_string(4).has_value());
}

} // namespace
