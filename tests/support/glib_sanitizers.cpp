// Linked into test programs that run GLib code (libnice agents) on several
// threads, and into every test program of the ThreadSanitizer build. GLib's
// locks are futexes that ThreadSanitizer cannot see, so the memory that GLib
// and libnice hand between their threads under those locks would be reported
// as raced: accesses made inside these libraries are not tracked. GLib's slice
// allocator gives way to plain malloc, so that the sanitizers see every block
// that GLib hands out.
//
// OpenSSL counts the references to its shared objects (ciphers and digests
// fetched from a provider, certificate stores) with atomic instructions in the
// uninstrumented libcrypto, so when a TLS server and a TLS client in one test
// program share one, the thread that drops the last reference and frees the
// object's lock seems to race with the other thread's earlier use of that lock.
// Only that free is left out.

#include <stdlib.h>

namespace {

[[gnu::constructor]] void use_plain_malloc_in_glib() { setenv("G_SLICE", "always-malloc", 0); }

} // namespace

extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libgio-2.0.so\n"
           "called_from_lib:libnice.so\n"
           "race:CRYPTO_THREAD_lock_free\n";
}
