#include "brondavel_test/peer_process.hpp"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brondavel_test {

PeerProcess::PeerProcess(std::string name, const std::string& program, const std::vector<std::string>& args)
    : name_(std::move(name)) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed: " + std::string(std::strerror(errno)));
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        ::close(to_child[0]);
        ::close(to_child[1]);
        throw std::runtime_error("pipe failed: " + std::string(std::strerror(errno)));
    }
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    }
    if (pid_ == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        dup2(from_child[1], STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_fd_ = to_child[1];
    output_fd_ = from_child[0];
    // A child that is gone must not end the driver on its next write.
    std::signal(SIGPIPE, SIG_IGN);
    reader_ = std::thread([this] { read_output(); });
}

PeerProcess::~PeerProcess() {
    close_input();
    if (wait_exit(std::chrono::seconds(10)) == -1 && !reaped_) {
        kill();
        wait_exit(std::chrono::seconds(10));
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (output_fd_ >= 0) {
        ::close(output_fd_);
    }
}

bool PeerProcess::send(const std::string& line) {
    if (input_fd_ < 0) {
        return false;
    }
    const std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(input_fd_, text.data() + written, text.size() - written);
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

void PeerProcess::close_input() {
    if (input_fd_ >= 0) {
        ::close(input_fd_);
        input_fd_ = -1;
    }
}

void PeerProcess::read_output() {
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(output_fd_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t end;
        std::vector<std::string> complete;
        while ((end = pending.find('\n')) != std::string::npos) {
            complete.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (!complete.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.insert(lines_.end(), complete.begin(), complete.end());
            changed_.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending.empty()) {
        lines_.push_back(pending);
    }
    output_ended_ = true;
    changed_.notify_all();
}

std::vector<std::string> PeerProcess::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::string PeerProcess::output() const {
    std::string text;
    for (const auto& line : lines()) {
        text += "[" + name_ + "] " + line + "\n";
    }
    return text;
}

std::vector<std::string> PeerProcess::lines_starting_with(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

bool PeerProcess::wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                             std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool held = changed_.wait_for(lock, timeout, [&] { return done(lines_) || output_ended_; });
    return held && done(lines_);
}

std::optional<std::string> PeerProcess::wait_for_line(const std::string& prefix,
                                                      std::chrono::milliseconds timeout) const {
    std::optional<std::string> found;
    wait_until(
        [&](const std::vector<std::string>& lines) {
            for (const auto& line : lines) {
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

void PeerProcess::kill() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
    }
}

int PeerProcess::wait_exit(std::chrono::milliseconds timeout) {
    reap(timeout);
    return exit_code_;
}

std::optional<int> PeerProcess::wait_end_signal(std::chrono::milliseconds timeout) {
    if (!reap(timeout)) {
        return std::nullopt;
    }
    return end_signal_;
}

bool PeerProcess::reap(std::chrono::milliseconds timeout) {
    if (reaped_) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            end_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

namespace {
std::string description_for(const PeerProcess& peer, int64_t player) {
    const std::string prefix = "@ sdp " + std::to_string(player) + " ";
    const auto line = peer.wait_for_line(prefix);
    return line ? line->substr(prefix.size()) : std::string();
}
} // namespace

::testing::AssertionResult link_peer_pair(PeerProcess& a, PeerProcess& b) {
    a.send("session 1 2");
    b.send("session 2 1");
    a.send("stream 2 100");
    b.send("stream 1 100");
    const std::string from_a = description_for(a, 2);
    const std::string from_b = description_for(b, 1);
    if (from_a.empty() || from_b.empty()) {
        return ::testing::AssertionFailure() << "no description\n" << a.output() << b.output();
    }
    a.send("connect 2 " + from_b);
    b.send("connect 1 " + from_a);
    if (!a.wait_for_line("@ state 2 CONNECTED") || !b.wait_for_line("@ state 1 CONNECTED")) {
        return ::testing::AssertionFailure() << "not connected\n" << a.output() << b.output();
    }
    a.send("reclaim");
    b.send("reclaim");
    if (!a.wait_for_line("@ reclaimed") || !b.wait_for_line("@ reclaimed")) {
        return ::testing::AssertionFailure() << "handlers not reclaimed\n" << a.output() << b.output();
    }
    return ::testing::AssertionSuccess();
}

} // namespace brondavel_test
