#pragma once
// Timestamps of a game message at each hop of its way from one coordinator's
// send_nat_message to the other's observer, for the coordinator benchmark's
// hop table. They exist only where BRONDAVEL_HOP_TRACE is defined (the
// benchmarks' own build of the library's objects); everywhere else
// BRONDAVEL_HOP(...) compiles to nothing.
//
// One slot per hop, overwritten by each message that passes it: meaningful
// while one message at a time is in flight. Any thread.

#ifdef BRONDAVEL_HOP_TRACE

#include <atomic>
#include <chrono>
#include <cstdint>

namespace hop_trace {

enum Hop : int {
    SEND_CALLED,       // send_nat_message entered
    OUTGOING_QUEUED,   // on the outgoing queue, broadcast thread woken
    SEND_THREAD_WOKEN, // broadcast thread has popped it
    SERIALISED,        // written into the game message
    ICE_CALLBACK,      // the ICE agent's receive callback entered
    ICE_DELIVERED,     // the coordinator's message handler entered
    INCOMING_QUEUED,   // on the incoming queue, incoming thread woken
    RECV_THREAD_WOKEN, // incoming thread has popped it
    VERIFIED,          // the bytes verified as a game message
    ROUTED,            // its observer found, about to be called
    COUNT
};

inline std::atomic<int64_t> stamps[COUNT];

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void mark(Hop hop) { stamps[hop].store(now_ns(), std::memory_order_relaxed); }

} // namespace hop_trace

#define BRONDAVEL_HOP(hop) ::hop_trace::mark(::hop_trace::hop)

#else

#define BRONDAVEL_HOP(hop) ((void)0)

#endif
