#include "game_events/enemy_died.hpp"
#include "network/functional_game_message_bus.hpp"
#include "network/network_message_gateway.hpp"
#include "network/network_receivable_node.hpp"
#include "network/network_syncable_node.hpp"
#include "wire_bytes.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An event that reports its destruction.
class TrackedEvent : public game_events::GameEvent {
public:
    explicit TrackedEvent(bool& destroyed) : destroyed(destroyed) {}
    ~TrackedEvent() override { destroyed = true; }
    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder&) override { return {nullptr, 0}; }

private:
    bool& destroyed;
};

class RecordingGateway : public NetworkMessageGateway {
public:
    void receive_nat_message(IncomingMessage&&) override {}
    void send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) override {
        sent.push_back(std::move(event));
    }

    std::vector<std::unique_ptr<game_events::GameEvent>> sent;
};

class SyncableNode : public NetworkSyncableNode {
public:
    bool is_serialisation_enabled_for_this_instance() const override { return true; }
};

class ReceivableNode : public NetworkReceivableNode {
public:
    void process_network_events(double) override {}
};

IncomingMessage enemy_died_message(int64_t player_id, int64_t enemy_id) {
    const wire::Bytes bytes = wire::struct_message(5, wire::i64(enemy_id));
    IncomingMessage message(player_id, 1, wire::view(bytes));
    EXPECT_TRUE(message.deserialise());
    return message;
}

} // namespace

TEST(NetworkSyncableNode, BroadcastWithoutGatewayDestroysTheEvent) {
    SyncableNode node;
    bool destroyed = false;
    std::unique_ptr<game_events::GameEvent> event = std::make_unique<TrackedEvent>(destroyed);
    EXPECT_EQ(&node.broadcast_event(std::move(event)), &node);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(event, nullptr);
}

TEST(NetworkSyncableNode, BroadcastHandsTheEventToTheGateway) {
    SyncableNode node;
    RecordingGateway gateway;
    node.set_network_message_gateway(&gateway);
    bool destroyed = false;
    std::unique_ptr<game_events::GameEvent> event = std::make_unique<TrackedEvent>(destroyed);
    game_events::GameEvent* sent = event.get();
    node.broadcast_event(std::move(event));
    EXPECT_EQ(event, nullptr);
    ASSERT_EQ(gateway.sent.size(), 1u);
    EXPECT_EQ(gateway.sent[0].get(), sent);
    EXPECT_FALSE(destroyed);
}

TEST(NetworkReceivableNode, PopsInQueueOrderAndKeepsTheLastTaken) {
    ReceivableNode node;
    EXPECT_FALSE(node.pop_network_event());
    EXPECT_EQ(node.get_next_network_event().get_player_id(), 0);
    EXPECT_EQ(node.get_next_network_event().get_message(), nullptr);

    for (int64_t id : {1, 2, 3}) {
        node.queue_networking_event(enemy_died_message(id, id * 10));
    }
    for (int64_t id : {1, 2, 3}) {
        ASSERT_TRUE(node.pop_network_event());
        const IncomingMessage& next = node.get_next_network_event();
        EXPECT_EQ(next.get_player_id(), id);
        EXPECT_EQ(next.get_message()->message_as_ENEMY_DIED()->enemy_id(), id * 10);
    }
    EXPECT_FALSE(node.pop_network_event());
    EXPECT_EQ(node.get_next_network_event().get_player_id(), 3);
    EXPECT_EQ(node.get_next_network_event().get_message()->message_as_ENEMY_DIED()->enemy_id(), 30);
}

// A peer's flood (the bound was missing: 200,000 small messages took 550 MB
// and delayed the real ones by minutes): the queue keeps the newest
// MAX_QUEUED, counts the others and warns about them once in the burst.
TEST(NetworkReceivableNode, AFloodKeepsTheNewestAndCountsTheDroppedWithOneWarning) {
    ReceivableNode node;
    constexpr int64_t FLOOD = NetworkReceivableNode::MAX_QUEUED + 500;
    brondavel_test::LogCapture log;
    for (int64_t id = 1; id <= FLOOD; ++id) {
        node.queue_networking_event(enemy_died_message(7, id));
    }
    EXPECT_EQ(node.get_dropped_count(), 500u);
    EXPECT_EQ(log.count_containing("full queue"), 1u);
    for (int64_t id = 501; id <= FLOOD; ++id) {
        ASSERT_TRUE(node.pop_network_event()) << id;
        ASSERT_EQ(node.get_next_network_event().get_message()->message_as_ENEMY_DIED()->enemy_id(), id);
    }
    EXPECT_FALSE(node.pop_network_event());
    // Room again after the drain: nothing more is dropped.
    node.queue_networking_event(enemy_died_message(7, 1));
    EXPECT_EQ(node.get_dropped_count(), 500u);
}

// Checked by the leak detector of the asan preset.
TEST(NetworkReceivableNode, DestroyingANodeReleasesQueuedMessages) {
    auto node = std::make_unique<ReceivableNode>();
    node->queue_networking_event(enemy_died_message(1, 1));
    node->queue_networking_event(enemy_died_message(2, 2));
    ASSERT_TRUE(node->pop_network_event());
    node.reset();
}

TEST(FunctionalGameMessageBus, UnboundQueriesThrowBadFunctionCall) {
    const FunctionalGameMessageBus bus;
    const godot::Vector3 point(1, 2, 3);
    const std::vector<std::function<void()>> queries = {
        [&] { bus.get_lobby_owner_id(); },
        [&] { bus.is_lobby_owner(); },
        [&] { bus.is_playing_online(); },
        [&] { bus.get_player_with_id(1); },
        [&] { bus.get_local_player(); },
        [&] { bus.get_random_player(); },
        [&] { bus.get_player_closest_to_point(point); },
        [&] { bus.get_enemy_with_id(1); },
        [&] { bus.get_enemy_closest_to_point(point); },
    };
    for (size_t i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(queries[i](), std::bad_function_call);
    }
}
