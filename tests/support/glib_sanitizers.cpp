// Linked into test programs that run GLib code (libnice agents) on several
// threads. GLib's locks are futexes that ThreadSanitizer cannot see, so the
// memory that GLib and libnice hand between their threads under those locks
// would be reported as raced: accesses made inside these libraries are not
// tracked. GLib's slice allocator gives way to plain malloc, so that the
// sanitizers see every block that GLib hands out.

#include <stdlib.h>

namespace {

[[gnu::constructor]] void use_plain_malloc_in_glib() { setenv("G_SLICE", "always-malloc", 0); }

} // namespace

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libgio-2.0.so\n"
           "called_from_lib:libnice.so\n";
}
