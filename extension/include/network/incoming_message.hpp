#pragma once

#include "game_message_generated.h"

#include <cstdint>
#include <string_view>

// One datagram received from a peer: the sender's player id, the id of the ICE
// stream that delivered it, an owned copy of its bytes (in a block of the
// process's DatagramPool, or from the scalable allocator when it is larger)
// and, once verified, the root of the game message inside them.
//
// The bytes are copied once, on receipt; afterwards a message is moved from
// thread to thread, never shared. Copies are deep and re-derive the root from
// their own bytes.
class IncomingMessage {
public:
    // Copies the datagram; an empty view allocates nothing. Throws
    // std::bad_alloc when the allocator has no memory.
    IncomingMessage(int64_t player_id, int64_t stream_id, const std::string_view& datagram);
    ~IncomingMessage();

    IncomingMessage(const IncomingMessage& other);
    IncomingMessage& operator=(const IncomingMessage& other);
    // The source is left empty (no bytes, no root, player id 0); its stream id stays.
    IncomingMessage(IncomingMessage&& other) noexcept;
    IncomingMessage& operator=(IncomingMessage&& other) noexcept;

    // Verifies the bytes as a game message: everything present lies inside
    // them and is aligned, vector elements included. True: the root is kept;
    // false: no root. May be called again; it verifies again.
    bool deserialise();

    int64_t get_player_id() const { return player_id; }
    // The verified root, or null before a successful deserialise.
    const flatice::GameMessage* get_message() const { return message; }

private:
    // Expects this message to hold no bytes.
    void copy_helper(const IncomingMessage& other);
    void move_helper(IncomingMessage& other) noexcept;
    // Returns the bytes to the allocator and leaves no bytes and no root.
    void release() noexcept;

    int64_t player_id = 0;
    int64_t stream_id = 0;
    unsigned char* data = nullptr;
    uint64_t size = 0;
    const flatice::GameMessage* message = nullptr;
};
