#include "engine_test_environment.hpp"

#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace godot;

namespace {

// Counts calls; only ever touched on the main thread.
class Counter : public Node {
    GDCLASS(Counter, Node)

public:
    void add(int64_t p_thread, int64_t p_sequence) {
        ++calls;
        if (p_sequence != next[p_thread]) {
            out_of_order = true;
        }
        next[p_thread] = p_sequence + 1;
    }
    int64_t calls = 0;
    int64_t next[8] = {};
    bool out_of_order = false;

protected:
    static void _bind_methods() { ClassDB::bind_method(D_METHOD("add", "thread", "sequence"), &Counter::add); }
};

TEST(DeferredThreadsTest, CallsFromManyThreadsRunOnceEachOnTheMainThreadInOrder) {
    ClassDB::register_class<Counter>();
    auto* counter = memnew(Counter);
    headless::root()->add_child(counter);

    constexpr int THREADS = 8;
    constexpr int CALLS = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([counter, t, &finished] {
            for (int i = 0; i < CALLS; ++i) {
                counter->call_deferred("add", int64_t(t), int64_t(i));
            }
            finished.fetch_add(1);
        });
    }
    // The main thread keeps running frames while the workers queue calls.
    while (finished.load() < THREADS) {
        headless::step();
    }
    for (auto& th : threads) {
        th.join();
    }
    headless::step();

    EXPECT_EQ(counter->calls, THREADS * CALLS);
    EXPECT_FALSE(counter->out_of_order);
    memdelete(counter);
}

} // namespace
