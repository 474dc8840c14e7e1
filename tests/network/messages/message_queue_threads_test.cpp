#include "network/message_queue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

struct Step {
    const char* name;
    int pushes;
    int pops;
};

// Pushes and pops in turns, the ring wrapping around and growing while it
// holds elements on both sides of its end: whatever comes out comes in the
// order it went in, and the ring grows only when a push finds it full.
TEST(MessageQueue, KeepsTheOrderAcrossWrapsAndGrowth) {
    const std::vector<Step> steps = {
        {"fill three", 3, 0}, {"take two", 0, 2},          {"wrap past the end", 3, 0},   {"grow while wrapped", 3, 0},
        {"take all", 0, 7},   {"empty stays empty", 0, 1}, {"grow twice at once", 20, 0}, {"take them back", 0, 20},
    };
    MessageQueue<std::unique_ptr<int>> queue(4);
    int next_in = 0;
    int next_out = 0;
    size_t held = 0;
    size_t capacity = 4;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (int i = 0; i < step.pushes; ++i) {
            queue.push(std::make_unique<int>(next_in++));
            ++held;
            while (held > capacity) {
                capacity *= 2;
            }
        }
        for (int i = 0; i < step.pops; ++i) {
            std::unique_ptr<int> out;
            if (held == 0) {
                EXPECT_FALSE(queue.try_pop(out));
                continue;
            }
            ASSERT_TRUE(queue.try_pop(out));
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(*out, next_out++);
            --held;
        }
        EXPECT_EQ(queue.size(), held);
        EXPECT_EQ(queue.capacity(), capacity);
    }
}

TEST(MessageQueue, AFailedPopLeavesTheElementAlone) {
    MessageQueue<std::unique_ptr<int>> queue;
    auto kept = std::make_unique<int>(7);
    EXPECT_FALSE(queue.try_pop(kept));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, 7);
}

// Several producers and one consumer, as on the router's queues: every element
// arrives once, each producer's in the order it pushed them.
TEST(MessageQueueThreads, EveryElementArrivesOnceInEachProducersOrder) {
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 20000;
    MessageQueue<std::pair<int, int>> queue(8);
    std::vector<std::thread> producers;
    for (int producer = 0; producer < PRODUCERS; ++producer) {
        producers.emplace_back([&queue, producer] {
            for (int i = 0; i < PER_PRODUCER; ++i) {
                queue.push({producer, i});
            }
        });
    }
    std::vector<int> next(PRODUCERS, 0);
    int received = 0;
    int out_of_order = 0;
    std::pair<int, int> element;
    while (received < PRODUCERS * PER_PRODUCER) {
        if (!queue.try_pop(element)) {
            std::this_thread::yield();
            continue;
        }
        ++received;
        if (element.second != next[element.first]) {
            ++out_of_order;
        }
        next[element.first] = element.second + 1;
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(out_of_order, 0);
    EXPECT_EQ(queue.size(), 0u);
    std::pair<int, int> none;
    EXPECT_FALSE(queue.try_pop(none));
}

} // namespace
