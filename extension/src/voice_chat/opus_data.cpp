#include "voice_chat/opus_data.hpp"

#include <tbb/scalable_allocator.h>

#include <new>
#include <utility>

OpusData::OpusData() : data(static_cast<unsigned char*>(scalable_malloc(MAX_PACKET_SIZE))) {
    if (data == nullptr) {
        throw std::bad_alloc();
    }
}

OpusData::~OpusData() {
    if (data != nullptr) {
        scalable_free(data);
    }
}

OpusData::OpusData(OpusData&& other) noexcept
    : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0)) {}

OpusData& OpusData::operator=(OpusData&& other) noexcept {
    if (this != &other) {
        if (data != nullptr) {
            scalable_free(data);
        }
        data = std::exchange(other.data, nullptr);
        size = std::exchange(other.size, 0);
    }
    return *this;
}

bool OpusData::set_size(int new_size) {
    size = new_size;
    return size > 0;
}
