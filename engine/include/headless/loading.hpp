#pragma once
// Stand-in only: controls of the engine's resource loading for tests.

namespace headless {

// While held, threaded load requests stay queued (THREAD_LOAD_IN_PROGRESS with
// progress 0) until released, or until load_threaded_get collects one, which
// then loads it on the calling thread.
void hold_threaded_loads(bool p_hold);

} // namespace headless
