#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// Byte blocks for the copies of received datagrams, handed out again once
// their message is gone, so that a steady stream of datagrams allocates
// nothing. Blocks come from the scalable allocator when none is free; at most
// MAX_KEPT free ones are kept, the others are returned to it.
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

    // Every datagram that fits is copied into a block of this size.
    static constexpr size_t BLOCK_SIZE = 2048;
    static constexpr size_t MAX_KEPT = 1024;

    // The process's pool. Never destroyed: messages may be released while
    // the process's statics are destroyed.
    static DatagramPool& shared();

    DatagramPool();
    ~DatagramPool();
    DatagramPool(const DatagramPool&) = delete;
    DatagramPool& operator=(const DatagramPool&) = delete;

    // A block of BLOCK_SIZE bytes. Throws std::bad_alloc when the allocator
    // has no memory.
    unsigned char* take();
    // Takes back a block that `take` gave.
    void give_back(unsigned char* block) noexcept;

private:
    std::mutex mutex;
    // Capacity MAX_KEPT from the start: giving a block back never allocates.
    std::vector<unsigned char*> free_blocks;
};
