#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

// Byte blocks for the copies of received datagrams, handed out again once
// their message is gone, so that a steady stream of datagrams allocates
// nothing. Blocks come in sizes of powers of two from SMALLEST_BLOCK to
// BLOCK_SIZE, and a datagram takes the smallest that holds it, so a small
// datagram (most game messages are a few dozen bytes) holds no more than twice
// its size while it waits in a queue. Blocks come from the scalable allocator
// when none of the size is free; at most MAX_KEPT free ones of each size are
// kept, the others are returned to it.
//
// Threads: any. One mutex guards the free blocks; it is held only to take or
// put one pointer (no allocation, no other lock), so it may be taken under any
// other lock (ICE agents copy their datagrams with the ICE manager's locks held).
class DatagramPool {
public:
    // Whether received datagrams are copied into the pool's blocks. Not under
    // AddressSanitizer: there each copy has exactly its datagram's size and
    // its own allocation, so that a read past its end or after its release is
    // reported.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool IN_USE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool IN_USE = false;
#else
    static constexpr bool IN_USE = true;
#endif
#else
    static constexpr bool IN_USE = true;
#endif

    // Every datagram of at most this size is copied into a block; the largest block.
    static constexpr size_t BLOCK_SIZE = 2048;
    static constexpr size_t SMALLEST_BLOCK = 64;
    // Free blocks kept of each size.
    static constexpr size_t MAX_KEPT = 1024;

    // The process's pool. Never destroyed: messages may be released while
    // the process's statics are destroyed.
    static DatagramPool& shared();

    // The size of the block that a datagram of `size` bytes (at most
    // BLOCK_SIZE) takes.
    static size_t block_size_for(size_t size);

    DatagramPool();
    ~DatagramPool();
    DatagramPool(const DatagramPool&) = delete;
    DatagramPool& operator=(const DatagramPool&) = delete;

    // A block of block_size_for(size) bytes, for `size` of at most
    // BLOCK_SIZE. Throws std::bad_alloc when the allocator has no memory.
    unsigned char* take(size_t size);
    // Takes back a block that `take` gave for the same `size`.
    void give_back(unsigned char* block, size_t size) noexcept;

private:
    // 64, 128, 256, 512, 1024 and 2048 bytes.
    static constexpr size_t SIZES = 6;
    static_assert(SMALLEST_BLOCK << (SIZES - 1) == BLOCK_SIZE);
    static size_t size_index(size_t size);

    std::mutex mutex;
    // By size; capacity MAX_KEPT each from the start: giving a block back
    // never allocates.
    std::array<std::vector<unsigned char*>, SIZES> free_blocks;
};
