#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One child process of a run: started with an argument list (never through a
// shell) and extra environment entries, its standard error written to a log
// file, its standard output read line by line (each line also goes to the
// log) and queued for the caller; optionally its standard input is a pipe
// the caller writes lines to.
//
// Threads: a reader thread ("play-output") reads standard output and queues
// lines; the caller's thread takes them. One mutex guards the queue, the end
// flag and the log file; nothing else is locked while it is held. The child
// is started from the constructor's thread, which must stay alive as long as
// the child (the child is killed when that thread ends: PR_SET_PDEATHSIG).
class PlayProcess {
public:
    struct Spec {
        std::string name; // labels the process in messages
        std::vector<std::string> args; // args[0] is the program
        std::vector<std::string> env;  // NAME=VALUE entries added to (or replacing) the inherited ones
        std::filesystem::path log_file;
        bool input = false; // whether standard input is a pipe (else /dev/null)
    };

    // Throws std::runtime_error when the process cannot be started.
    explicit PlayProcess(Spec p_spec);
    // Kills the process if it still runs, waits for it and joins the reader.
    ~PlayProcess();
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    const std::string& name() const { return spec.name; }
    pid_t pid() const { return child; }
    const std::filesystem::path& log_file() const { return spec.log_file; }

    // Writes one line to standard input; false when there is none or it is closed.
    bool send(const std::string& p_line);
    // Closes standard input (the host's drive mode then quits with 0).
    void close_input();

    // The next queued line that starts with p_prefix (lines before it that do
    // not are dropped from the queue); nothing when the ceiling passes or the
    // output ends first.
    std::optional<std::string> next_line(const std::string& p_prefix, std::chrono::milliseconds p_ceiling);
    // Whether the process's standard output has ended.
    bool output_ended() const;

    // Ends the process at once (SIGKILL).
    void kill_now();
    // Asks the process to end (SIGTERM).
    void terminate();
    // Waits for the process to end, up to p_ceiling; its exit code, or -1 when
    // it was ended by a signal or did not end in time.
    int wait_exit(std::chrono::milliseconds p_ceiling);
    // Whether wait_exit saw the process end.
    bool has_exited() const { return reaped; }
    // The last p_count lines of the log file.
    std::string log_tail(size_t p_count) const;

private:
    void read_output();
    bool try_reap(int p_options);

    Spec spec;
    pid_t child = -1;
    int input_fd = -1;
    int output_fd = -1;
    std::thread reader;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> queued;
    bool ended = false;
    int log_fd = -1;
    bool reaped = false;
    int exit_code = -1;
};
