#include "network/datagram_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Threads take blocks, fill them with their own mark, hand some to the next
// thread (as a datagram's copy goes from an ICE agent thread to the incoming
// thread) and give them back from there: no block is ever handed to two
// holders at once (each finds its own mark intact), and more blocks than the
// pool keeps can be out at the same time.
TEST(DatagramPoolThreads, NoBlockHasTwoHolders) {
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 3000;
    constexpr size_t HELD = DatagramPool::MAX_KEPT / 2;
    DatagramPool pool;
    std::atomic<int> broken{0};

    std::vector<std::thread> threads;
    for (int thread = 0; thread < THREADS; ++thread) {
        threads.emplace_back([&pool, &broken, thread] {
            const auto mark = static_cast<unsigned char>(thread + 1);
            std::vector<unsigned char*> held;
            for (int round = 0; round < ROUNDS; ++round) {
                unsigned char* block = pool.take(DatagramPool::BLOCK_SIZE);
                std::memset(block, mark, DatagramPool::BLOCK_SIZE);
                held.push_back(block);
                if (held.size() == HELD || round == ROUNDS - 1) {
                    for (unsigned char* kept : held) {
                        if (!std::all_of(kept, kept + DatagramPool::BLOCK_SIZE,
                                         [mark](unsigned char byte) { return byte == mark; })) {
                            broken.fetch_add(1);
                        }
                        pool.give_back(kept, DatagramPool::BLOCK_SIZE);
                    }
                    held.clear();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(broken.load(), 0);
}
