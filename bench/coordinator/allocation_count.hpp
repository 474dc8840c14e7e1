#pragma once
// Counts of heap allocations made by the whole process since it started: every
// malloc, calloc, realloc, scalable_malloc and tbb's cache-aligned allocation
// (the C++ allocations, GLib's, libnice's, the library's own scalable ones and
// the pages of tbb's concurrent queues included) and, of those, the
// C++ operator new calls. Both stay 0 in sanitizer builds, whose runtimes own
// the allocator.

#include <cstdint>

namespace allocation_count {

// Whether the counts are kept in this build.
bool counting();
uint64_t heap_allocations();
uint64_t operator_new_calls();

} // namespace allocation_count
