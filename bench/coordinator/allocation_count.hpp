#pragma once
// Counts of heap allocations made by the whole process since it started: every
// malloc, calloc, realloc, scalable_malloc and tbb's cache-aligned allocation
// (the C++ allocations, GLib's, libnice's, the library's own scalable ones and
// the pages of tbb's concurrent queues included) and, of those, the
// C++ operator new calls. Both stay 0 in sanitizer builds, whose runtimes own
// the allocator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace allocation_count {

// Whether the counts are kept in this build.
bool counting();
uint64_t heap_allocations();
uint64_t operator_new_calls();

// The heap allocations of each thread, by slot: a thread gets the next slot at
// its first allocation (the last slot is shared by every thread beyond).
inline constexpr size_t THREAD_SLOTS = 512;
using ThreadCounts = std::array<uint64_t, THREAD_SLOTS>;
// Fills `counts` without allocating.
void thread_allocations(ThreadCounts& counts);
// The kernel's id of the slot's thread, 0 for a free slot or the shared one.
pid_t thread_id(size_t slot);
// The slot's thread's name now, empty once it has ended.
std::string thread_name(size_t slot);

} // namespace allocation_count
