#include "posix_semaphore.hpp"

#include <cerrno>

PosixSemaphore::PosixSemaphore(int initial_count) { sem_init(&semaphore, 0, static_cast<unsigned int>(initial_count)); }

PosixSemaphore::~PosixSemaphore() { sem_destroy(&semaphore); }

void PosixSemaphore::wait() {
    while (sem_wait(&semaphore) != 0 && errno == EINTR) {
    }
}

void PosixSemaphore::post() { sem_post(&semaphore); }

std::unique_ptr<Semaphore> SemaphoreFactory::create_semaphore(int initial_count) {
    return std::make_unique<PosixSemaphore>(initial_count);
}
