#include "loading/loading_task.hpp"

#include <gtest/gtest.h>

#include <functional>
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

TEST(LoadingTask, TheMovingConstructorEmptiesItsArguments) {
    int runs = 0;
    std::string description = "Connecting";
    std::function<void()> work = [&runs] { ++runs; };
    LoadingTask task(description, work);
    EXPECT_TRUE(description.empty());
    EXPECT_FALSE(work);
    EXPECT_EQ(task.get_description(), "Connecting");

    std::string moved = "Moved";
    std::function<void()> moved_work = [&runs] { runs += 10; };
    LoadingTask from_rvalues(std::move(moved), std::move(moved_work));
    EXPECT_EQ(from_rvalues.get_description(), "Moved");
    from_rvalues.get_loading_task()();
    EXPECT_EQ(runs, 10);
}

TEST(LoadingTask, TheCopyingConstructorLeavesItsArguments) {
    const std::string description = "Copied";
    const std::function<void()> work = [] {};
    LoadingTask task(description, work);
    EXPECT_EQ(description, "Copied");
    EXPECT_TRUE(work);
    EXPECT_EQ(task.get_description(), "Copied");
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
