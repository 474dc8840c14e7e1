#include "drive_input.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

DriveInput::DriveInput(int p_fd) : fd(p_fd) {
    if (pipe2(wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the drive input's wake-up pipe");
    }
    reader = std::thread([this] { read_lines(); });
}

DriveInput::~DriveInput() {
    const char stop = 's';
    while (write(wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader.join();
    close(wake[0]);
    close(wake[1]);
}

DriveInput::Status DriveInput::next(std::string& r_line, std::chrono::milliseconds p_wait) {
    std::unique_lock<std::mutex> lock(mutex);
    arrived.wait_for(lock, p_wait, [this] { return !lines.empty() || ended; });
    if (!lines.empty()) {
        r_line = std::move(lines.front());
        lines.pop_front();
        return Status::LINE;
    }
    return ended ? Status::ENDED : Status::EMPTY;
}

void DriveInput::read_lines() {
    pthread_setname_np(pthread_self(), "drive-input");
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents != 0) {
            return; // shutting down: what was not taken no longer matters
        }
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        std::vector<std::string> complete;
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            complete.push_back(std::move(line));
        }
        if (!complete.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& line : complete) {
                lines.push_back(std::move(line));
            }
            arrived.notify_all();
        }
    }
    // The input ended: a last line without its end of line still counts.
    std::lock_guard<std::mutex> lock(mutex);
    if (!pending.empty()) {
        lines.push_back(std::move(pending));
    }
    ended = true;
    arrived.notify_all();
}
