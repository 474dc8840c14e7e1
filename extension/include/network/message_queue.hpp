#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// A first-in first-out queue of messages between threads that keeps its
// memory: a ring of slots that doubles when a push finds it full and never
// shrinks, so that a steady stream of messages, once the ring is as large as
// the longest backlog, allocates nothing.
//
// Threads: any. One mutex guards the ring; it is held to move one element in
// or out (or, when the ring grows, to move every element into the larger
// ring), never while anything else runs, and is a leaf: no other lock is taken
// under it.
template <typename T>
class MessageQueue {
public:
    static constexpr size_t DEFAULT_CAPACITY = 256;

    explicit MessageQueue(size_t initial_capacity = DEFAULT_CAPACITY)
        : slots(initial_capacity > 0 ? initial_capacity : 1) {}

    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Appends the element. Throws std::bad_alloc (and leaves the queue as it
    // was) when the ring must grow and the allocator has no memory.
    void push(T&& element) {
        std::lock_guard<std::mutex> lock(mutex);
        if (count == slots.size()) {
            grow();
        }
        slots[(head + count) % slots.size()].emplace(std::move(element));
        ++count;
    }

    // Moves the oldest element into `element` and removes it; false (and
    // `element` untouched) when the queue is empty.
    bool try_pop(T& element) {
        std::lock_guard<std::mutex> lock(mutex);
        if (count == 0) {
            return false;
        }
        std::optional<T>& slot = slots[head];
        element = std::move(*slot);
        slot.reset();
        head = (head + 1) % slots.size();
        --count;
        return true;
    }

    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }

    // The number of elements the ring holds without growing.
    size_t capacity() const {
        std::lock_guard<std::mutex> lock(mutex);
        return slots.size();
    }

private:
    void grow() {
        std::vector<std::optional<T>> larger(slots.size() * 2);
        for (size_t i = 0; i < count; ++i) {
            std::optional<T>& slot = slots[(head + i) % slots.size()];
            larger[i].emplace(std::move(*slot));
            slot.reset();
        }
        slots.swap(larger);
        head = 0;
    }

    mutable std::mutex mutex;
    std::vector<std::optional<T>> slots;
    // Index of the oldest element, and the number of elements.
    size_t head = 0;
    size_t count = 0;
};
