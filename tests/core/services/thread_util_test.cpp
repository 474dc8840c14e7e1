#include "util/thread_util.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

namespace {

std::string current_thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

} // namespace

TEST(ThreadUtil, NamesTheCallingThreadCuttingLongNames) {
    struct Case {
        std::string given;
        std::string expected;
    };
    const Case cases[] = {
        {"coord-send", "coord-send"},
        {"ice-123456789012345", "ice-12345678901"},
    };
    for (const auto& c : cases) {
        std::string seen;
        std::thread([&] {
            ThreadUtil::set_current_thread_name(c.given);
            seen = current_thread_name();
        }).join();
        EXPECT_EQ(seen, c.expected) << c.given;
    }
}

TEST(ThreadUtil, KnowsTheRecordedMainThread) {
    ThreadUtil::record_main_thread();
    EXPECT_TRUE(ThreadUtil::is_main_thread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = ThreadUtil::is_main_thread(); }).join();
    EXPECT_FALSE(elsewhere);
}
