#pragma once

#include <chrono>
#include <cstddef>

// Linking this helper puts a getaddrinfo of its own in front of the C
// library's: lookups of HELD_HOST wait until the test lets them go (a name
// server that does not answer, without any network); every other name goes
// to the C library's lookup unchanged.
namespace sync_test {

inline constexpr const char* HELD_HOST = "held-lookup.test";

class HeldNameLookup {
public:
    HeldNameLookup() = delete;

    // From now on, lookups of HELD_HOST wait.
    static void hold();
    // Lets every waiting lookup of HELD_HOST fail ("try again"), and later
    // ones fail at once.
    static void release();
    // Waits until `count` lookups of HELD_HOST are waiting; false on time-out.
    static bool wait_for_waiting(size_t count, std::chrono::milliseconds timeout);
    // Waits until no lookup of HELD_HOST is waiting any more; false on time-out.
    static bool wait_for_none_waiting(std::chrono::milliseconds timeout);
};

} // namespace sync_test
