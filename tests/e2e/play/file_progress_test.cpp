// The play program's watch on audio files: how large a file has grown and how
// far a process has read into one, sampled on a thread of its own.
#include "file_progress.hpp"

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits until the watch's last point shows p_bytes (20 s at most).
bool wait_for_bytes(const FileProgress& p_progress, size_t p_watch, int64_t p_bytes) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto points = p_progress.points(p_watch);
        if (!points.empty() && points.back().bytes == p_bytes) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

bool in_order(const std::vector<FileProgress::Point>& p_points) {
    for (size_t i = 1; i < p_points.size(); ++i) {
        if (p_points[i].at < p_points[i - 1].at || p_points[i].bytes < p_points[i - 1].bytes) {
            return false;
        }
    }
    return true;
}

TEST(FileProgress, TheSamplerFollowsAGrowingFileAndAReadPosition) {
    brondavel_test::TempDir dir("brondavel-file-progress");
    const auto written = dir / "playback.raw";
    const auto read = dir / "microphone.raw";
    std::ofstream(read) << std::string(4000, 'x');
    const int descriptor = ::open(read.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);

    FileProgress progress;
    const size_t size_watch = progress.watch_size(written);
    const size_t read_watch = progress.watch_read_position(::getpid(), read);
    progress.start(2ms);
    std::ofstream out(written, std::ios::binary);
    char buffer[1000] = {};
    for (int step = 1; step <= 3; ++step) {
        out.write(buffer, sizeof(buffer));
        out.flush();
        ASSERT_EQ(::read(descriptor, buffer, sizeof(buffer)), static_cast<ssize_t>(sizeof(buffer)));
        EXPECT_TRUE(wait_for_bytes(progress, size_watch, 1000 * step)) << "written " << 1000 * step;
        EXPECT_TRUE(wait_for_bytes(progress, read_watch, 1000 * step)) << "read " << 1000 * step;
    }
    progress.stop();
    EXPECT_TRUE(in_order(progress.points(size_watch)));
    EXPECT_TRUE(in_order(progress.points(read_watch)));
    EXPECT_LE(progress.points(size_watch).front().bytes, 1000);
    ::close(descriptor);
}

TEST(FileProgress, AFileOpenedAgainStartsItsPointsAfresh) {
    brondavel_test::TempDir dir("brondavel-file-progress");
    const auto file = dir / "playback.raw";
    std::ofstream(file) << std::string(5000, 'x');
    FileProgress progress;
    const size_t watch = progress.watch_size(file);
    progress.sample();
    std::ofstream(file, std::ios::trunc) << std::string(100, 'y');
    progress.sample();
    const auto points = progress.points(watch);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points.front().bytes, 100);
}

TEST(FileProgress, WhatCannotBeReadLeavesNoPoint) {
    FileProgress progress;
    const size_t missing = progress.watch_size("/nonexistent/playback.raw");
    const size_t unopened = progress.watch_read_position(::getpid(), "/nonexistent/microphone.raw");
    progress.sample();
    EXPECT_TRUE(progress.points(missing).empty());
    EXPECT_TRUE(progress.points(unopened).empty());
    EXPECT_TRUE(progress.points(7).empty());
}

} // namespace
