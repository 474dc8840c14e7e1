#pragma once

#include <memory>

// A counting semaphore. wait and post may be called from any threads.
class Semaphore {
public:
    virtual ~Semaphore() = default;

    // Blocks until the count is above zero, then decreases it by one.
    virtual void wait() = 0;
    // Increases the count by one and wakes one waiting thread, if any.
    virtual void post() = 0;
};

class SemaphoreFactory {
public:
    SemaphoreFactory() = delete;

    // A new semaphore whose count starts at initial_count.
    static std::unique_ptr<Semaphore> create_semaphore(int initial_count);
};
