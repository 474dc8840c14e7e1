#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

// A set of ids that remembers only the `capacity` most recently added: adding
// one more forgets the oldest. For ids that peers can make up, so that no
// sender can grow it without bound. Not thread-safe.
class BoundedIdSet {
public:
    explicit BoundedIdSet(size_t capacity) : capacity(capacity > 0 ? capacity : 1) {
        ring.reserve(this->capacity);
        ids.reserve(this->capacity);
    }

    bool contains(int64_t id) const { return ids.count(id) != 0; }

    // Adds the id (forgetting the oldest when full); false when it was there.
    bool insert(int64_t id) {
        if (!ids.insert(id).second) {
            return false;
        }
        if (ring.size() < capacity) {
            ring.push_back(id);
        } else {
            ids.erase(ring[oldest]);
            ring[oldest] = id;
            oldest = (oldest + 1) % capacity;
        }
        return true;
    }

    size_t size() const { return ids.size(); }

    void clear() {
        ring.clear();
        ids.clear();
        oldest = 0;
    }

private:
    const size_t capacity;
    // The ids in the order they were added, from `oldest` on once full.
    std::vector<int64_t> ring;
    size_t oldest = 0;
    std::unordered_set<int64_t> ids;
};
