#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brondavel_drive {

struct ChildLaunch {
    std::filesystem::path program;
    std::vector<std::string> args;
    // NAME=VALUE entries set on top of this process's environment.
    std::vector<std::string> environment;
};

// A program run in its own process group, its standard input a pipe, its
// standard output and standard error read as lines and kept.
//
// Threads: a reader thread ("drive-reader") reads both output pipes and
// appends lines under the one mutex; any thread may wait on them. The
// destructor kills the whole process group (SIGKILL), reaps the child and
// joins the reader, so no process outlives the object, whatever a test did.
// The first object sets SIGPIPE to be ignored in this process (a write to a
// child that is gone must fail, not end the driver).
class ChildProcess {
public:
    // Throws std::runtime_error when the program cannot be started.
    explicit ChildProcess(const ChildLaunch& p_launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return child; }

    // One line to the child's standard input; false once it is closed or gone.
    bool write_line(const std::string& p_line);
    void close_input();

    // The standard output's lines so far.
    std::vector<std::string> output_lines() const;
    // When the first standard-output line holding p_text that came at or
    // after p_from was read (this process's steady clock, as the reader
    // thread took the line in); nothing when none has come.
    std::optional<std::chrono::steady_clock::time_point>
    line_arrival(const std::string& p_text, std::chrono::steady_clock::time_point p_from) const;
    // Everything both streams said so far, in the order it was read.
    std::string log() const;
    // Waits until p_done holds for the standard output's lines (checked at each
    // new line); false at the ceiling or when the output ended first.
    bool wait_output(const std::function<bool(const std::vector<std::string>&)>& p_done,
                     std::chrono::milliseconds p_ceiling) const;

    // Sends p_signal to the process group.
    void signal_group(int p_signal);
    // Waits for the child's exit: its exit code, 128 + the signal that ended
    // it, or -1 while it still runs after p_ceiling.
    int wait_exit(std::chrono::milliseconds p_ceiling);
    bool has_exited() const { return reaped; }

private:
    void read_output();
    void spawn_plain(char* const* p_argv, char* const* p_envp, int p_in, int p_out, int p_err);

    pid_t child = -1;
    int input_fd = -1;
    int output_fd = -1;
    int error_fd = -1;
    bool reaped = false;
    int exit_code = -1;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> output;
    std::vector<std::chrono::steady_clock::time_point> output_times; // one per line of output
    std::string log_text;
    bool output_ended = false;
    std::thread reader;
};

} // namespace brondavel_drive
