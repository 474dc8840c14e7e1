// Linked into the test programs of the asan preset only: the scalable
// allocator takes its memory straight from the system, out of the
// sanitizer's sight. Routing it through malloc lets ASan report a use after
// free or a double release of a message buffer, and LeakSanitizer a buffer
// that was never released.
#include <cstdlib>

extern "C" {

void* scalable_malloc(size_t size) {
    return std::malloc(size);
}

void scalable_free(void* pointer) {
    std::free(pointer);
}

} // extern "C"
