#include "drive/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace brondavel_drive {

namespace {

std::string errno_text(int p_error) { return std::strerror(p_error); }

void close_fd(int& r_fd) {
    if (r_fd >= 0) {
        ::close(r_fd);
        r_fd = -1;
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe: " + errno_text(errno));
        }
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close_fd(read);
        close_fd(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
};

// This process's environment with the launch's entries over it.
std::vector<std::string> environment_for(const std::vector<std::string>& p_entries) {
    std::map<std::string, std::string> by_name;
    std::vector<std::string> names;
    auto put = [&](const std::string& p_entry) {
        const size_t equals = p_entry.find('=');
        const std::string name = p_entry.substr(0, equals);
        if (!by_name.contains(name)) {
            names.push_back(name);
        }
        by_name[name] = p_entry;
    };
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        put(*entry);
    }
    for (const std::string& entry : p_entries) {
        if (entry.find('=') == std::string::npos || entry.front() == '=') {
            throw std::invalid_argument("an environment entry is NAME=VALUE, not '" + entry + "'");
        }
        put(entry);
    }
    std::vector<std::string> result;
    for (const std::string& name : names) {
        result.push_back(by_name[name]);
    }
    return result;
}

} // namespace

ChildProcess::ChildProcess(const ChildLaunch& p_launch) {
    static const bool sigpipe_ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)sigpipe_ignored;

    std::vector<std::string> argv_text{p_launch.program.string()};
    argv_text.insert(argv_text.end(), p_launch.args.begin(), p_launch.args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment_for(p_launch.environment);
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    Pipe in, out, err;
    spawn_plain(argv.data(), envp.data(), in.read, out.write, err.write);
    input_fd = in.write;
    in.write = -1;
    output_fd = out.read;
    out.read = -1;
    error_fd = err.read;
    err.read = -1;
    reader = std::thread([this] { read_output(); });
}

void ChildProcess::spawn_plain(char* const* p_argv, char* const* p_envp, int p_in, int p_out, int p_err) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, p_in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, p_out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, p_err, STDERR_FILENO);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int result = posix_spawn(&child, p_argv[0], &actions, &attributes, p_argv, p_envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        child = -1;
        throw std::runtime_error(std::string("cannot start ") + p_argv[0] + ": " + errno_text(result));
    }
}

ChildProcess::~ChildProcess() {
    close_input();
    if (child > 0 && !reaped) {
        signal_group(SIGKILL);
        wait_exit(std::chrono::seconds(30));
    }
    if (reader.joinable()) {
        reader.join();
    }
    close_fd(output_fd);
    close_fd(error_fd);
}

bool ChildProcess::write_line(const std::string& p_line) {
    if (input_fd < 0) {
        return false;
    }
    const std::string text = p_line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(input_fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

void ChildProcess::close_input() { close_fd(input_fd); }

void ChildProcess::read_output() {
    pthread_setname_np(pthread_self(), "drive-reader");
    struct Stream {
        int fd;
        bool is_output;
        std::string pending;
        bool open = true;
    };
    Stream streams[2] = {{output_fd, true, {}, true}, {error_fd, false, {}, true}};
    auto keep = [this](Stream& p_stream, bool p_flush) {
        std::vector<std::string> complete;
        size_t end;
        while ((end = p_stream.pending.find('\n')) != std::string::npos) {
            complete.push_back(p_stream.pending.substr(0, end));
            p_stream.pending.erase(0, end + 1);
        }
        if (p_flush && !p_stream.pending.empty()) {
            complete.push_back(std::move(p_stream.pending));
            p_stream.pending.clear();
        }
        if (complete.empty()) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        for (std::string& line : complete) {
            log_text += line + "\n";
            if (p_stream.is_output) {
                output.push_back(std::move(line));
                output_times.push_back(now);
            }
        }
        changed.notify_all();
    };
    while (streams[0].open || streams[1].open) {
        pollfd fds[2];
        for (int i = 0; i < 2; ++i) {
            fds[i] = {streams[i].open ? streams[i].fd : -1, POLLIN, 0};
        }
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (!streams[i].open || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                streams[i].open = false;
                keep(streams[i], true);
                continue;
            }
            streams[i].pending.append(buffer, static_cast<size_t>(n));
            keep(streams[i], false);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    output_ended = true;
    changed.notify_all();
}

std::vector<std::string> ChildProcess::output_lines() const {
    std::lock_guard<std::mutex> lock(mutex);
    return output;
}

std::optional<std::chrono::steady_clock::time_point>
ChildProcess::line_arrival(const std::string& p_text, std::chrono::steady_clock::time_point p_from) const {
    std::lock_guard<std::mutex> lock(mutex);
    const auto first = std::lower_bound(output_times.begin(), output_times.end(), p_from);
    for (auto it = first; it != output_times.end(); ++it) {
        if (output[static_cast<size_t>(it - output_times.begin())].find(p_text) != std::string::npos) {
            return *it;
        }
    }
    return std::nullopt;
}

std::string ChildProcess::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return log_text;
}

bool ChildProcess::wait_output(const std::function<bool(const std::vector<std::string>&)>& p_done,
                               std::chrono::milliseconds p_ceiling) const {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, p_ceiling, [&] { return p_done(output) || output_ended; });
    return p_done(output);
}

void ChildProcess::signal_group(int p_signal) {
    if (child > 0 && !reaped) {
        ::kill(-child, p_signal);
    }
}

int ChildProcess::wait_exit(std::chrono::milliseconds p_ceiling) {
    if (reaped) {
        return exit_code;
    }
    if (child <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + p_ceiling;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            reaped = true;
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_code;
        }
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        // The child's end is polled: waitpid has no time-out of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace brondavel_drive
