#pragma once

#include "util/semaphore.hpp"

#include <semaphore.h>

// An unnamed POSIX semaphore private to the process.
class PosixSemaphore final : public Semaphore {
public:
    explicit PosixSemaphore(int initial_count);
    ~PosixSemaphore() override;
    PosixSemaphore(const PosixSemaphore&) = delete;
    PosixSemaphore& operator=(const PosixSemaphore&) = delete;

    // Waits again when a signal interrupts the wait before it took a count.
    void wait() override;
    void post() override;

private:
    sem_t semaphore;
};
