#include "hand_off_link.hpp"

#include "util/semaphore.hpp"
#include "util/thread_util.hpp"

HandOffLink::HandOffLink() : semaphore(SemaphoreFactory::create_semaphore(0)) {
    thread = std::thread(&HandOffLink::wait_loop, this);
}

HandOffLink::~HandOffLink() {
    running.store(false);
    semaphore->post();
    thread.join();
}

void HandOffLink::send() {
    queue.push(bench_now_ns());
    semaphore->post();
}

void HandOffLink::wait_loop() {
    ThreadUtil::set_current_thread_name("bench-handoff");
    int64_t sent = 0;
    while (running.load(std::memory_order_relaxed)) {
        semaphore->wait();
        if (queue.try_pop(sent)) {
            arrivals.record();
        }
    }
}
