#include "play_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <pthread.h>

extern char** environ;

namespace {

std::vector<std::string> merged_environment(const std::vector<std::string>& p_extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& extra : p_extra) {
            if (extra.substr(0, extra.find('=')) == name) {
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            result.push_back(text);
        }
    }
    result.insert(result.end(), p_extra.begin(), p_extra.end());
    return result;
}

std::vector<char*> pointers(std::vector<std::string>& p_texts) {
    std::vector<char*> result;
    for (std::string& text : p_texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

void write_all(int p_fd, const std::string& p_text) {
    size_t done = 0;
    while (done < p_text.size()) {
        const ssize_t n = ::write(p_fd, p_text.data() + done, p_text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

PlayProcess::PlayProcess(Spec p_spec) : spec(std::move(p_spec)) {
    if (spec.args.empty()) {
        throw std::runtime_error(spec.name + ": no program");
    }
    log_fd = ::open(spec.log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd < 0) {
        throw std::runtime_error(spec.name + ": cannot write " + spec.log_file.string() + ": " + std::strerror(errno));
    }
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if ((spec.input && ::pipe2(in_pipe, O_CLOEXEC) != 0) || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ::close(log_fd);
        throw std::runtime_error(spec.name + ": pipe failed");
    }
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> args = spec.args;
    std::vector<std::string> env = merged_environment(spec.env);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::dup2(spec.input ? in_pipe[0] : null_fd, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(log_fd, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        const char message[] = "cannot execute the program\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, message, sizeof(message) - 1);
        ::_exit(127);
    }
    if (null_fd >= 0) {
        ::close(null_fd);
    }
    ::close(out_pipe[1]);
    if (spec.input) {
        ::close(in_pipe[0]);
        input_fd = in_pipe[1];
    }
    output_fd = out_pipe[0];
    if (pid < 0) {
        ::close(output_fd);
        if (input_fd >= 0) {
            ::close(input_fd);
        }
        ::close(log_fd);
        throw std::runtime_error(spec.name + ": fork failed");
    }
    child = pid;
    reader = std::thread([this] { read_output(); });
}

PlayProcess::~PlayProcess() {
    if (!reaped) {
        kill_now();
        wait_exit(std::chrono::seconds(30));
    }
    close_input();
    if (reader.joinable()) {
        reader.join();
    }
    ::close(output_fd);
    ::close(log_fd);
}

void PlayProcess::read_output() {
    pthread_setname_np(pthread_self(), "play-output");
    std::string pending;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(output_fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        size_t end = 0;
        std::lock_guard<std::mutex> lock(mutex);
        while ((end = pending.find('\n', start)) != std::string::npos) {
            std::string line = pending.substr(start, end - start);
            write_all(log_fd, line + "\n");
            queued.push_back(std::move(line));
            start = end + 1;
        }
        pending.erase(0, start);
        changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (!pending.empty()) {
        write_all(log_fd, pending + "\n");
        queued.push_back(pending);
    }
    ended = true;
    changed.notify_all();
}

bool PlayProcess::send(const std::string& p_line) {
    if (input_fd < 0) {
        return false;
    }
    const std::string line = p_line + "\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(input_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void PlayProcess::close_input() {
    if (input_fd >= 0) {
        ::close(input_fd);
        input_fd = -1;
    }
}

std::optional<std::string> PlayProcess::next_line(const std::string& p_prefix, std::chrono::milliseconds p_ceiling) {
    const auto deadline = std::chrono::steady_clock::now() + p_ceiling;
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
        while (!queued.empty()) {
            std::string line = std::move(queued.front());
            queued.pop_front();
            if (line.rfind(p_prefix, 0) == 0) {
                return line;
            }
        }
        if (ended) {
            return std::nullopt;
        }
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && queued.empty()) {
            return std::nullopt;
        }
    }
}

bool PlayProcess::output_ended() const {
    std::lock_guard<std::mutex> lock(mutex);
    return ended;
}

void PlayProcess::kill_now() {
    if (child > 0 && !reaped) {
        ::kill(child, SIGKILL);
    }
}

void PlayProcess::terminate() {
    if (child > 0 && !reaped) {
        ::kill(child, SIGTERM);
    }
}

bool PlayProcess::try_reap(int p_options) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, p_options);
    if (done != child) {
        return false;
    }
    reaped = true;
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int PlayProcess::wait_exit(std::chrono::milliseconds p_ceiling) {
    if (reaped) {
        return exit_code;
    }
    // The end of standard output is the event to wait on: a process's output
    // ends when it exits (the run starts no grandchildren that keep it open).
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, p_ceiling, [this] { return ended; });
    }
    if (try_reap(WNOHANG)) {
        return exit_code;
    }
    // The output ended but the process has not been reaped yet, or it
    // outlived the ceiling: a blocking wait after a kill in the latter case.
    if (!output_ended()) {
        ::kill(child, SIGKILL);
    }
    try_reap(0);
    return exit_code;
}

std::string PlayProcess::log_tail(size_t p_count) const {
    std::ifstream file(spec.log_file);
    std::deque<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        lines.push_back(line);
        if (lines.size() > p_count) {
            lines.pop_front();
        }
    }
    std::string result;
    for (const std::string& kept : lines) {
        result += "    " + kept + "\n";
    }
    return result;
}
