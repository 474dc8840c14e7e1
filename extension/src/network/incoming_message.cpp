#include "network/incoming_message.hpp"

#include "network/datagram_pool.hpp"
#include "util/flat_buffer_alignment.hpp"

#include <tbb/scalable_allocator.h>

#include <cstring>
#include <new>

namespace {

// Datagrams that fit a pool block go into the smallest that holds them; larger
// ones get their own allocation. The size tells which, when the bytes are
// released.
bool pooled(uint64_t size) { return DatagramPool::IN_USE && size <= DatagramPool::BLOCK_SIZE; }

unsigned char* allocate_copy(const void* bytes, uint64_t size) {
    auto* copy = pooled(size) ? DatagramPool::shared().take(size) : static_cast<unsigned char*>(scalable_malloc(size));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, bytes, size);
    return copy;
}

// Whether every vector of 8-byte-aligned elements in a verified message starts
// its elements aligned (the verifier leaves that out). Of the members, only the
// enemy locations hold such a vector.
bool vector_elements_aligned(const unsigned char* data, const flatice::GameMessage& message) {
    if (const flatice::EnemyLocations* enemies = message.message_as_ENEMY_LOCATIONS()) {
        return FlatBufferAlignment::elements_aligned(data, enemies->locations());
    }
    return true;
}

} // namespace

IncomingMessage::IncomingMessage(int64_t player_id, int64_t stream_id, const std::string_view& datagram)
    : player_id(player_id), stream_id(stream_id) {
    if (!datagram.empty()) {
        data = allocate_copy(datagram.data(), datagram.size());
        size = datagram.size();
    }
}

IncomingMessage::~IncomingMessage() { release(); }

IncomingMessage::IncomingMessage(const IncomingMessage& other) { copy_helper(other); }

IncomingMessage& IncomingMessage::operator=(const IncomingMessage& other) {
    if (this != &other) {
        release();
        copy_helper(other);
    }
    return *this;
}

IncomingMessage::IncomingMessage(IncomingMessage&& other) noexcept {
    if (this != &other) {
        move_helper(other);
    }
}

IncomingMessage& IncomingMessage::operator=(IncomingMessage&& other) noexcept {
    if (this != &other) {
        release();
        move_helper(other);
    }
    return *this;
}

void IncomingMessage::copy_helper(const IncomingMessage& other) {
    // Allocate before touching any field: a failed copy leaves an empty message.
    unsigned char* copy = other.size != 0 ? allocate_copy(other.data, other.size) : nullptr;
    player_id = other.player_id;
    stream_id = other.stream_id;
    data = copy;
    size = other.size;
    // The root of the source points into the source's bytes: find it again in
    // ours, through the buffer's root offset. The bytes were verified already.
    message = other.message != nullptr && data != nullptr ? flatice::GetGameMessage(data) : nullptr;
}

void IncomingMessage::move_helper(IncomingMessage& other) noexcept {
    player_id = other.player_id;
    stream_id = other.stream_id;
    data = other.data;
    size = other.size;
    message = other.message;
    other.player_id = 0;
    other.data = nullptr;
    other.size = 0;
    other.message = nullptr;
}

void IncomingMessage::release() noexcept {
    if (size != 0 && pooled(size)) {
        DatagramPool::shared().give_back(data, size);
    } else if (size != 0) {
        scalable_free(data);
    }
    data = nullptr;
    size = 0;
    message = nullptr;
}

bool IncomingMessage::deserialise() {
    message = nullptr;
    // The verifier takes buffers below FlatBuffers' maximum size only.
    if (data == nullptr || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
        return false;
    }
    flatbuffers::Verifier::Options options;
    options.max_depth = 64;
    options.max_tables = 1000000;
    options.check_alignment = true;
    options.check_nested_flatbuffers = true;
    flatbuffers::Verifier verifier(data, size, options);
    if (!flatice::VerifyGameMessageBuffer(verifier) || !vector_elements_aligned(data, *flatice::GetGameMessage(data))) {
        return false;
    }
    message = flatice::GetGameMessage(data);
    return true;
}
