#pragma once

#include "sync_message_generated.h"

#include <flatbuffers/flatbuffers.h>

#include <string_view>

namespace sync_events {

// An outgoing request to the sync server. Each subclass holds the values of
// one request kind and writes itself as one finished flatsync::SyncMessage.
class SyncEvent {
public:
    virtual ~SyncEvent() = default;

    // Writes the whole message into `builder`, which must be empty (fresh or
    // cleared). The view points into the builder's memory and stays valid
    // until the builder is cleared or written again.
    virtual std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const = 0;

    // Ends the root table that `message_builder` holds (message and
    // message_type already added), finishes the buffer without file
    // identifier or size prefix and returns a view of the whole buffer.
    static std::string_view to_string_view(flatbuffers::FlatBufferBuilder& builder,
                                           flatsync::SyncMessageBuilder& message_builder);
};

} // namespace sync_events
