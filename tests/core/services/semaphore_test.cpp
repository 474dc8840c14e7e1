#include "util/semaphore.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A thread that waits once on the semaphore and records its return.
class Waiter {
public:
    explicit Waiter(Semaphore& semaphore)
        : thread([this, &semaphore] {
              started = true;
              semaphore.wait();
              returned = true;
          }) {
        while (!started) {
            std::this_thread::yield();
        }
    }
    ~Waiter() {
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Still blocked after a grace period. Only a wrongly returning wait makes this
    // false, so the check cannot fail on a slow machine.
    bool still_blocked() const {
        std::this_thread::sleep_for(50ms);
        return !returned;
    }
    void join() { thread.join(); }
    bool has_returned() const { return returned; }
    pthread_t native() { return thread.native_handle(); }

private:
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    std::thread thread;
};

TEST(Semaphore, CountsPostsMadeBeforeTheWaits) {
    const auto semaphore = SemaphoreFactory::create_semaphore(0);
    for (int i = 0; i < 3; ++i) {
        semaphore->post();
    }
    for (int i = 0; i < 3; ++i) {
        semaphore->wait();
    }

    Waiter fourth(*semaphore);
    EXPECT_TRUE(fourth.still_blocked());
    semaphore->post();
    fourth.join();
    EXPECT_TRUE(fourth.has_returned());
}

TEST(Semaphore, StartsAtItsInitialCount) {
    const auto semaphore = SemaphoreFactory::create_semaphore(2);
    semaphore->wait();
    semaphore->wait();
    Waiter third(*semaphore);
    EXPECT_TRUE(third.still_blocked());
    semaphore->post();
}

TEST(Semaphore, OneConsumerTakesEveryPostOfSeveralProducers) {
    constexpr int PRODUCERS = 4;
    constexpr int POSTS_EACH = 2000;
    const auto semaphore = SemaphoreFactory::create_semaphore(0);
    std::atomic<int> produced{0};
    int consumed = 0;

    std::thread consumer([&] {
        for (int i = 0; i < PRODUCERS * POSTS_EACH; ++i) {
            semaphore->wait();
            ++consumed;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < POSTS_EACH; ++i) {
                produced.fetch_add(1);
                semaphore->post();
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    consumer.join();
    EXPECT_EQ(consumed, produced.load());

    // Every post was taken: the next wait blocks.
    Waiter extra(*semaphore);
    EXPECT_TRUE(extra.still_blocked());
    semaphore->post();
}

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

TEST(Semaphore, AWaitInterruptedByASignalKeepsWaiting) {
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no automatic restart: the wait returns with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    const auto semaphore = SemaphoreFactory::create_semaphore(0);
    {
        Waiter waiter(*semaphore);
        // A signal sent before the thread blocks interrupts nothing: send a few,
        // spaced out, while the thread has not returned.
        const int before = interruptions.load();
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (interruptions.load() < before + 5 && !waiter.has_returned() &&
               std::chrono::steady_clock::now() < give_up) {
            pthread_kill(waiter.native(), SIGUSR1);
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_GE(interruptions.load(), before + 1);
        EXPECT_TRUE(waiter.still_blocked());
        semaphore->post();
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace
