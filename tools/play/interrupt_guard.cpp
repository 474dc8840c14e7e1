#include "interrupt_guard.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace {

sigset_t handled_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

} // namespace

InterruptGuard::InterruptGuard() {
    const sigset_t set = handled_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter = std::thread([this] { wait_for_signals(); });
}

InterruptGuard::~InterruptGuard() {
    pthread_kill(waiter.native_handle(), SIGUSR1);
    waiter.join();
}

void InterruptGuard::watch(pid_t p_group) {
    std::lock_guard<std::mutex> lock(mutex);
    groups.push_back(p_group);
}

void InterruptGuard::wait_for_signals() {
    pthread_setname_np(pthread_self(), "play-signals");
    const sigset_t set = handled_signals();
    int signal_number = 0;
    while (sigwait(&set, &signal_number) == 0) {
        if (signal_number == SIGUSR1) {
            return;
        }
        std::fprintf(stderr, "brondavel-play: interrupted; ending every process of the run\n");
        std::lock_guard<std::mutex> lock(mutex);
        for (const pid_t group : groups) {
            ::kill(-group, SIGKILL);
        }
        ::_exit(128 + signal_number);
    }
}
