#pragma once

#include <cstdint>

// One encoded Opus packet (one 20 ms frame of microphone audio).
// Move-only: exactly one owner returns the buffer to the scalable allocator.
class OpusData {
public:
    // Largest packet the encoder may write into one buffer.
    static constexpr int32_t MAX_PACKET_SIZE = 3828;

    // Takes a MAX_PACKET_SIZE buffer from the scalable allocator; throws
    // std::bad_alloc when the allocator has none.
    OpusData();
    ~OpusData();

    OpusData(OpusData&& other) noexcept;
    OpusData& operator=(OpusData&& other) noexcept;
    OpusData(const OpusData&) = delete;
    OpusData& operator=(const OpusData&) = delete;

    // Null only for a moved-from packet.
    unsigned char* get_data() { return data; }
    const unsigned char* get_data() const { return data; }

    int32_t get_size() const { return size; }
    // Stores the count of valid bytes; true when it is greater than 0.
    bool set_size(int new_size);

private:
    unsigned char* data = nullptr;
    int32_t size = 0;
};
