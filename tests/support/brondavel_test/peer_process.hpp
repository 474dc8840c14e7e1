#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace brondavel_test {

// A program run as a child process and driven line by line: commands go to
// its standard input; its standard output and standard error are read as
// lines, kept, and can be waited for. For tests where each player is its own
// process (one engine per process).
class PeerProcess {
public:
    // Starts `program` with `args`; `name` labels its lines in test output.
    // Throws std::runtime_error when the process cannot be started.
    PeerProcess(std::string name, const std::string& program, const std::vector<std::string>& args);
    // Kills the process if it still runs and waits for it.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    const std::string& name() const { return name_; }
    pid_t pid() const { return pid_; }

    // Writes one line to the process's standard input; false once it is closed.
    bool send(const std::string& line);
    // Closes the process's standard input.
    void close_input();

    // Every line so far.
    std::vector<std::string> lines() const;
    // Everything so far as one text, each line prefixed with the name.
    std::string output() const;
    // The lines that start with `prefix`.
    std::vector<std::string> lines_starting_with(const std::string& prefix) const;
    // Waits until a line starting with `prefix` is there (kept from any time)
    // and returns the first such line; nothing on time-out or when the
    // process's output ended without it.
    std::optional<std::string> wait_for_line(const std::string& prefix,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // Waits until `done` holds for the lines so far (checked on every new
    // line); false on time-out or when the output ended first.
    bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // Ends the process at once (SIGKILL), as if its machine vanished.
    void kill();
    // Waits for the process to end; its exit code, or -1 when it was ended by
    // a signal or did not end in time.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Waits for the process to end; the signal that ended it, 0 when it exited
    // on its own, nothing when it did not end in time.
    std::optional<int> wait_end_signal(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void read_output();
    // Waits for the process to end and keeps how it ended; false on time-out.
    bool reap(std::chrono::milliseconds timeout);

    std::string name_;
    pid_t pid_ = -1;
    int input_fd_ = -1;
    int output_fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool output_ended_ = false;
    bool reaped_ = false;
    int exit_code_ = -1;
    int end_signal_ = 0;
};

// Links two peer programs, players 1 and 2, as the lobby does: sessions, streams, the descriptions swapped, both
// report CONNECTED, then the coordinators take the ICE handlers back. Fails with the peers' output.
::testing::AssertionResult link_peer_pair(PeerProcess& a, PeerProcess& b);

} // namespace brondavel_test
