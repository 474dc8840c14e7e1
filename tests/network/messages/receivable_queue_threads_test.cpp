#include "network/network_receivable_node.hpp"
#include "wire_bytes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class ReceivableNode : public NetworkReceivableNode {
public:
    explicit ReceivableNode(size_t capacity = MAX_QUEUED) : NetworkReceivableNode(capacity) {}
    void process_network_events(double) override {}
};

} // namespace

// Several producer threads (the incoming thread, in the game, is one) queue
// while the main thread drains into a queue that holds them all: nothing is lost, every producer's messages
// come out in the order it queued them, and each arrives intact.
TEST(NetworkReceivableNodeThreads, QueueKeepsEachProducersOrder) {
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 2000;
    ReceivableNode node(PRODUCERS * PER_PRODUCER);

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

// Producers flood a small queue while the main thread drains it slowly: what
// is dropped is the oldest (so each producer's messages that come out still
// come out in order), every message is either taken or counted as dropped,
// and once the producers stop the queue holds no more than its capacity.
TEST(NetworkReceivableNodeThreads, AFullQueueDropsTheOldestAndCountsThem) {
    constexpr int PRODUCERS = 2;
    constexpr int PER_PRODUCER = 5000;
    constexpr size_t CAPACITY = 64;
    ReceivableNode node(CAPACITY);

    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int producer = 0; producer < PRODUCERS; ++producer) {
        producers.emplace_back([&node, &finished, producer] {
            for (int sequence = 0; sequence < PER_PRODUCER; ++sequence) {
                const wire::Bytes bytes = wire::struct_message(5, wire::i64(sequence));
                node.queue_networking_event(IncomingMessage(producer, 0, wire::view(bytes)));
            }
            finished.fetch_add(1);
        });
    }

    std::vector<int64_t> last_sequence(PRODUCERS, -1);
    uint64_t received = 0;
    size_t taken = 0;
    const auto take_all = [&] {
        taken = 0;
        while (node.pop_network_event()) {
            IncomingMessage message = node.get_next_network_event();
            ASSERT_TRUE(message.deserialise());
            const int64_t producer = message.get_player_id();
            const int64_t sequence = message.get_message()->message_as_ENEMY_DIED()->enemy_id();
            ASSERT_GT(sequence, last_sequence[producer]);
            last_sequence[producer] = sequence;
            ++received;
            ++taken;
        }
    };
    while (finished.load() < PRODUCERS) {
        take_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& thread : producers) {
        thread.join();
    }
    // Once the producers are done, the queue holds no more than its capacity.
    take_all();
    EXPECT_LE(taken, CAPACITY);
    EXPECT_EQ(received + node.get_dropped_count(), static_cast<uint64_t>(PRODUCERS * PER_PRODUCER));
    EXPECT_GT(node.get_dropped_count(), 0u);
}
