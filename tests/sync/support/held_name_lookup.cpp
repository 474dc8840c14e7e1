#include "sync_test/held_name_lookup.hpp"

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace sync_test {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    size_t waiting = 0;
};

// Never destroyed: a lookup released at a test's end may still be on its way
// out of getaddrinfo (on the client's own lookup thread, which nobody joins)
// while the program exits.
State& state() {
    static State* const instance = new State;
    return *instance;
}

using GetAddrInfo = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

// The next getaddrinfo after this program's own: the sanitizer's or the C library's.
GetAddrInfo next_getaddrinfo() {
    static const auto next = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

} // namespace

void HeldNameLookup::hold() {
    std::lock_guard lock(state().mutex);
    state().holding = true;
}

void HeldNameLookup::release() {
    {
        std::lock_guard lock(state().mutex);
        state().holding = false;
    }
    state().changed.notify_all();
}

bool HeldNameLookup::wait_for_waiting(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(state().mutex);
    return state().changed.wait_for(lock, timeout, [&] { return state().waiting >= count; });
}

bool HeldNameLookup::wait_for_none_waiting(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state().mutex);
    return state().changed.wait_for(lock, timeout, [&] { return state().waiting == 0; });
}

} // namespace sync_test

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    using sync_test::state;
    if (node == nullptr || std::strcmp(node, sync_test::HELD_HOST) != 0) {
        return sync_test::next_getaddrinfo()(node, service, hints, result);
    }
    std::unique_lock lock(state().mutex);
    ++state().waiting;
    state().changed.notify_all();
    state().changed.wait(lock, [] { return !state().holding; });
    --state().waiting;
    state().changed.notify_all();
    return EAI_AGAIN;
}
