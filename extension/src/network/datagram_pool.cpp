#include "network/datagram_pool.hpp"

#include <tbb/scalable_allocator.h>

#include <new>

DatagramPool& DatagramPool::shared() {
    static DatagramPool* const pool = new DatagramPool();
    return *pool;
}

size_t DatagramPool::size_index(size_t size) {
    size_t index = 0;
    while (index + 1 < SIZES && (SMALLEST_BLOCK << index) < size) {
        ++index;
    }
    return index;
}

size_t DatagramPool::block_size_for(size_t size) { return SMALLEST_BLOCK << size_index(size); }

DatagramPool::DatagramPool() {
    for (auto& blocks : free_blocks) {
        blocks.reserve(MAX_KEPT);
    }
}

DatagramPool::~DatagramPool() {
    for (auto& blocks : free_blocks) {
        for (unsigned char* block : blocks) {
            scalable_free(block);
        }
    }
}

unsigned char* DatagramPool::take(size_t size) {
    const size_t index = size_index(size);
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<unsigned char*>& blocks = free_blocks[index];
        if (!blocks.empty()) {
            unsigned char* block = blocks.back();
            blocks.pop_back();
            return block;
        }
    }
    auto* block = static_cast<unsigned char*>(scalable_malloc(SMALLEST_BLOCK << index));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void DatagramPool::give_back(unsigned char* block, size_t size) noexcept {
    const size_t index = size_index(size);
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<unsigned char*>& blocks = free_blocks[index];
        if (blocks.size() < MAX_KEPT) {
            blocks.push_back(block);
            return;
        }
    }
    scalable_free(block);
}
