#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// The command lines of a drive session, read from a file descriptor (standard
// input) without holding up the game loop.
//
// Threads: a reader thread ("drive-input") blocks in poll() on the descriptor
// and on a wake-up pipe, splits what arrives into lines and queues them; the
// main thread takes them with next(). One mutex guards the queue and the end
// flag; nothing else is locked while it is held. The destructor wakes the
// reader through the pipe and joins it, so it never waits for more input.
class DriveInput {
public:
    enum class Status {
        LINE,  // r_line holds the next command
        EMPTY, // nothing arrived within the wait
        ENDED, // the input ended and every line was taken
    };

    // Starts reading p_fd (which stays open; the caller owns it).
    explicit DriveInput(int p_fd);
    ~DriveInput();
    DriveInput(const DriveInput&) = delete;
    DriveInput& operator=(const DriveInput&) = delete;

    // The next line (without its end of line or a carriage return before it),
    // waiting up to p_wait for one.
    Status next(std::string& r_line, std::chrono::milliseconds p_wait);

private:
    void read_lines();

    int fd;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
    std::thread reader;
};
