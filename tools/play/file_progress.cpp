#include "file_progress.hpp"

#include <pthread.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

std::filesystem::path same_file(const std::filesystem::path& p_file) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(p_file, error);
    return error ? std::filesystem::absolute(p_file) : canonical;
}

// What a process's descriptor points at; empty when it is closed.
std::filesystem::path target_of(pid_t p_pid, int p_descriptor) {
    std::error_code error;
    const auto target =
        std::filesystem::read_symlink("/proc/" + std::to_string(p_pid) + "/fd/" + std::to_string(p_descriptor), error);
    return error ? std::filesystem::path() : target;
}

} // namespace

FileProgress::~FileProgress() { stop(); }

size_t FileProgress::watch_read_position(pid_t p_pid, const std::filesystem::path& p_file) {
    std::lock_guard<std::mutex> lock(mutex);
    watches.push_back({p_pid, same_file(p_file), -1, {}});
    return watches.size() - 1;
}

size_t FileProgress::watch_size(const std::filesystem::path& p_file) {
    std::lock_guard<std::mutex> lock(mutex);
    watches.push_back({0, p_file, -1, {}});
    return watches.size() - 1;
}

bool FileProgress::read_position(Watch& r_watch, int64_t& r_bytes) {
    if (r_watch.descriptor < 0 || target_of(r_watch.pid, r_watch.descriptor) != r_watch.file) {
        r_watch.descriptor = -1;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(r_watch.pid) + "/fd", error)) {
            int descriptor = -1;
            try {
                descriptor = std::stoi(entry.path().filename().string());
            } catch (const std::exception&) {
                continue;
            }
            if (target_of(r_watch.pid, descriptor) == r_watch.file) {
                r_watch.descriptor = descriptor;
                break;
            }
        }
        if (r_watch.descriptor < 0) {
            return false;
        }
    }
    // "pos:\t<bytes>" is the first line.
    std::ifstream info("/proc/" + std::to_string(r_watch.pid) + "/fdinfo/" + std::to_string(r_watch.descriptor));
    std::string key;
    long long position = 0;
    if (!(info >> key >> position) || key != "pos:") {
        return false;
    }
    r_bytes = position;
    return true;
}

void FileProgress::sample() {
    std::lock_guard<std::mutex> lock(mutex);
    for (Watch& watch : watches) {
        int64_t bytes = 0;
        if (watch.pid != 0) {
            if (!read_position(watch, bytes)) {
                continue;
            }
        } else {
            std::error_code error;
            const auto size = std::filesystem::file_size(watch.file, error);
            if (error) {
                continue;
            }
            bytes = static_cast<int64_t>(size);
        }
        if (!watch.points.empty() && bytes < watch.points.back().bytes) {
            watch.points.clear(); // opened again from its start
        }
        watch.points.push_back({std::chrono::steady_clock::now(), bytes});
    }
}

void FileProgress::start(std::chrono::milliseconds p_period) {
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = false;
    }
    sampler = std::thread([this, p_period] {
        pthread_setname_np(pthread_self(), "play-sampler");
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            lock.unlock();
            sample();
            lock.lock();
            wake.wait_for(lock, p_period, [this] { return stopping; });
        }
    });
}

void FileProgress::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (sampler.joinable()) {
        sampler.join();
    }
}

std::vector<FileProgress::Point> FileProgress::points(size_t p_watch) const {
    std::lock_guard<std::mutex> lock(mutex);
    return p_watch < watches.size() ? watches[p_watch].points : std::vector<Point>();
}
