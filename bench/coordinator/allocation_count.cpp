#include "allocation_count.hpp"

#include <dlfcn.h>
#include <oneapi/tbb/cache_aligned_allocator.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRONDAVEL_BENCH_COUNT_ALLOCATIONS 0
#else
#define BRONDAVEL_BENCH_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> new_calls{0};

struct ThreadSlot {
    std::atomic<uint64_t> allocations{0};
    std::atomic<pid_t> id{0};
};
ThreadSlot thread_slots[allocation_count::THREAD_SLOTS];
std::atomic<size_t> slots_taken{0};
thread_local ThreadSlot* own_slot = nullptr;

[[maybe_unused]] void count_allocation() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (own_slot == nullptr) {
        const size_t slot = slots_taken.fetch_add(1, std::memory_order_relaxed);
        if (slot < allocation_count::THREAD_SLOTS - 1) {
            own_slot = &thread_slots[slot];
            own_slot->id.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_relaxed);
        } else {
            own_slot = &thread_slots[allocation_count::THREAD_SLOTS - 1];
        }
    }
    own_slot->allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

namespace allocation_count {

bool counting() { return BRONDAVEL_BENCH_COUNT_ALLOCATIONS != 0; }
uint64_t heap_allocations() { return allocations.load(std::memory_order_relaxed); }
uint64_t operator_new_calls() { return new_calls.load(std::memory_order_relaxed); }

void thread_allocations(ThreadCounts& counts) {
    for (size_t slot = 0; slot < THREAD_SLOTS; ++slot) {
        counts[slot] = thread_slots[slot].allocations.load(std::memory_order_relaxed);
    }
}

pid_t thread_id(size_t slot) { return slot < THREAD_SLOTS ? thread_slots[slot].id.load() : 0; }

std::string thread_name(size_t slot) {
    const pid_t id = thread_id(slot);
    if (id == 0) {
        return {};
    }
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace allocation_count

#if BRONDAVEL_BENCH_COUNT_ALLOCATIONS

// glibc's allocator under its own names; the program's malloc family below
// takes the place of glibc's for every library of the process and forwards.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);

void* malloc(size_t size) {
    count_allocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    count_allocation();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
    count_allocation();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

// The scalable allocator's entry as the library's own code calls it.
void* scalable_malloc(size_t size) {
    using Allocate = void* (*)(size_t);
    static const auto next = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "scalable_malloc"));
    count_allocation();
    return next(size);
}
}

// The tbb runtime's own allocation of its concurrent queues' pages, which
// bypasses scalable_malloc; forwarded to the runtime's definition.
namespace tbb::detail::r1 {

void* __TBB_EXPORTED_FUNC cache_aligned_allocate(std::size_t size) {
    using Allocate = void* (*)(std::size_t);
    static const auto next =
        reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "_ZN3tbb6detail2r122cache_aligned_allocateEm"));
    count_allocation();
    return next(size);
}

} // namespace tbb::detail::r1

void* operator new(size_t size) {
    new_calls.fetch_add(1, std::memory_order_relaxed);
    if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
        return pointer;
    }
    throw std::bad_alloc();
}

void operator delete(void* pointer) noexcept { std::free(pointer); }
void operator delete(void* pointer, size_t) noexcept { std::free(pointer); }

#endif
