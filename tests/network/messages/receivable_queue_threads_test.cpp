#include "network/network_receivable_node.hpp"
#include "wire_bytes.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class ReceivableNode : public NetworkReceivableNode {
public:
    void process_network_events(double) override {}
};

} // namespace

// Several producer threads (the incoming thread, in the game, is one) queue
// while the main thread drains: nothing is lost, every producer's messages
// come out in the order it queued them, and each arrives intact.
TEST(NetworkReceivableNodeThreads, QueueKeepsEachProducersOrder) {
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 2000;
    ReceivableNode node;

    std::vector<std::thread> producers;
    for (int producer = 0; producer < PRODUCERS; ++producer) {
        producers.emplace_back([&node, producer] {
            for (int sequence = 0; sequence < PER_PRODUCER; ++sequence) {
                const wire::Bytes bytes = wire::struct_message(5, wire::i64(sequence));
                IncomingMessage message(producer, 0, wire::view(bytes));
                node.queue_networking_event(std::move(message));
            }
        });
    }

    std::vector<int64_t> next_sequence(PRODUCERS, 0);
    int received = 0;
    while (received < PRODUCERS * PER_PRODUCER) {
        if (!node.pop_network_event()) {
            std::this_thread::yield();
            continue;
        }
        IncomingMessage message = node.get_next_network_event();
        ASSERT_TRUE(message.deserialise());
        const int64_t producer = message.get_player_id();
        ASSERT_GE(producer, 0);
        ASSERT_LT(producer, PRODUCERS);
        ASSERT_EQ(message.get_message()->message_as_ENEMY_DIED()->enemy_id(), next_sequence[producer]);
        ++next_sequence[producer];
        ++received;
    }
    for (std::thread& thread : producers) {
        thread.join();
    }
    EXPECT_FALSE(node.pop_network_event());
}
