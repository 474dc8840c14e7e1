// Linked into the test programs of the sanitizer presets only. oneTBB's
// scalable allocator and its cache-aligned allocation (the concurrent queues'
// pages) take memory that the uninstrumented libraries recycle out of the
// sanitizers' sight: ASan could not report a use after free or a leak of a
// message buffer, and TSan reports the reuse of a block on another thread as
// a race. These definitions, resolved at link time ahead of the shared
// libraries, route both through malloc, which the sanitizers track.
#include <oneapi/tbb/cache_aligned_allocator.h>

#include <cstdlib>
#include <new>

extern "C" {

void* scalable_malloc(size_t size) { return std::malloc(size); }

void scalable_free(void* pointer) { std::free(pointer); }

} // extern "C"

namespace tbb::detail::r1 {

void* __TBB_EXPORTED_FUNC cache_aligned_allocate(std::size_t size) {
    constexpr std::size_t LINE = 128;
    void* pointer = std::aligned_alloc(LINE, (size + LINE - 1) / LINE * LINE);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

void __TBB_EXPORTED_FUNC cache_aligned_deallocate(void* pointer) { std::free(pointer); }

} // namespace tbb::detail::r1
