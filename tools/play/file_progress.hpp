#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

// How far files have come over time, as other processes show it: how far a
// process has read into a file (the position of its descriptor, from
// /proc/PID/fdinfo) or how large a file it writes has grown. What SDL's disk
// audio driver reads and writes moves at the device's own pace, so these
// points tie the samples of a microphone file and of a playback file to one
// clock.
//
// Threads: start() runs a sampler thread ("play-sampler") that reads every
// watched file each period until stop() (or the destructor); one mutex
// guards the watches and their points, read by any thread.
class FileProgress {
public:
    struct Point {
        std::chrono::steady_clock::time_point at;
        int64_t bytes = 0;
    };

    FileProgress() = default;
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // Watches how far process p_pid has read into p_file (its first open
    // descriptor on it); the watch's number.
    size_t watch_read_position(pid_t p_pid, const std::filesystem::path& p_file);
    // Watches the size of p_file; the watch's number.
    size_t watch_size(const std::filesystem::path& p_file);

    void start(std::chrono::milliseconds p_period);
    void stop();
    // Takes one reading of every watch now (what the sampler does each period).
    void sample();

    // The watch's points, oldest first, since the file last went back to an
    // earlier position (opened again); only points where it could be read.
    std::vector<Point> points(size_t p_watch) const;

private:
    struct Watch {
        pid_t pid = 0; // 0: the file's size
        std::filesystem::path file;
        int descriptor = -1; // the process's descriptor on the file, once found
        std::vector<Point> points;
    };
    static bool read_position(Watch& r_watch, int64_t& r_bytes);

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Watch> watches;
    std::thread sampler;
};
