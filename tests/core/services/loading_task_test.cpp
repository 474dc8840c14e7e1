#include "loading/loading_task.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(LoadingTask, BuiltFromTemporariesHoldsBoth) {
    int runs = 0;
    LoadingTask task(std::string("Loading enemies"), [&runs] { ++runs; });
    EXPECT_EQ(task.get_description(), "Loading enemies");
    task.get_loading_task()();
    EXPECT_EQ(runs, 1);
}

TEST(LoadingTask, TheDescriptionCanBeTakenBeforeTheWorkRuns) {
    bool ran = false;
    LoadingTask task(std::string(), [&ran] { ran = true; });
    const std::string shown = std::move(task.get_description());
    EXPECT_TRUE(shown.empty());
    task.get_loading_task()();
    EXPECT_TRUE(ran);
}

} // namespace
