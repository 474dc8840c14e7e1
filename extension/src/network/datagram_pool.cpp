#include "network/datagram_pool.hpp"

#include <tbb/scalable_allocator.h>

#include <new>

DatagramPool& DatagramPool::shared() {
    static DatagramPool* const pool = new DatagramPool();
    return *pool;
}

DatagramPool::DatagramPool() { free_blocks.reserve(MAX_KEPT); }

DatagramPool::~DatagramPool() {
    for (unsigned char* block : free_blocks) {
        scalable_free(block);
    }
}

unsigned char* DatagramPool::take() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!free_blocks.empty()) {
            unsigned char* block = free_blocks.back();
            free_blocks.pop_back();
            return block;
        }
    }
    auto* block = static_cast<unsigned char*>(scalable_malloc(BLOCK_SIZE));
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void DatagramPool::give_back(unsigned char* block) noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (free_blocks.size() < MAX_KEPT) {
            free_blocks.push_back(block);
            return;
        }
    }
    scalable_free(block);
}
