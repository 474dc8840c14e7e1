#pragma once

#include <string_view>

// Names the library's threads for debuggers, `top -H` and the log's thread
// column, and remembers which thread is the engine's main thread.
class ThreadUtil {
public:
    ThreadUtil() = delete;

    // Gives the calling thread an OS name; names longer than the system allows
    // (15 bytes on Linux) are cut.
    static void set_current_thread_name(std::string_view name);

    // Remembers the calling thread as the main thread. The entry calls it while the
    // engine initialises the library, which it does on its main thread.
    static void record_main_thread();

    // True on the recorded main thread, and anywhere while none is recorded (plain
    // cores used without the engine).
    static bool is_main_thread();

    // Logs an error naming `method` when called off the main thread. Use it through
    // BRONDAVEL_MAIN_THREAD_ONLY(), which debug builds keep and release builds drop.
    static void check_main_thread(const char* method);
};

#ifdef NDEBUG
#define BRONDAVEL_MAIN_THREAD_ONLY() ((void)0)
#else
#define BRONDAVEL_MAIN_THREAD_ONLY() ThreadUtil::check_main_thread(__PRETTY_FUNCTION__)
#endif
