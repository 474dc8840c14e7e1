#pragma once

#include "sync/sync_events/sync_message_reader.hpp"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace room_server_test {

// A received frame, copied into 8-aligned memory (the verifier reads scalars
// at their alignment) and verified: `root` is its message, or nullptr when the
// frame is not a valid one.
struct VerifiedMessage {
    explicit VerifiedMessage(std::string_view bytes) : aligned((bytes.size() + 7) / 8) {
        if (!bytes.empty()) {
            std::memcpy(aligned.data(), bytes.data(), bytes.size());
        }
        root = sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size());
    }

    std::vector<uint64_t> aligned;
    const flatsync::SyncMessage* root = nullptr;
};

} // namespace room_server_test
