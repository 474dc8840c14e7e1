#include "util/thread_util.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <string>
#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace {
// Written once at start-up, read from any thread.
std::atomic<std::thread::id> main_thread_id{};
} // namespace

void ThreadUtil::set_current_thread_name(std::string_view name) {
#if defined(__linux__)
    constexpr size_t MAX_NAME_LENGTH = 15;
    const std::string cut(name.substr(0, MAX_NAME_LENGTH));
    pthread_setname_np(pthread_self(), cut.c_str());
#else
    (void)name;
#endif
}

void ThreadUtil::record_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool ThreadUtil::is_main_thread() {
    const std::thread::id recorded = main_thread_id.load();
    return recorded == std::thread::id{} || recorded == std::this_thread::get_id();
}

void ThreadUtil::check_main_thread(const char* method) {
    if (!is_main_thread()) {
        SPDLOG_ERROR("{} may only be called from the main thread", method);
    }
}
