#include "sync/sync_events/sync_event.hpp"

namespace sync_events {

std::string_view SyncEvent::to_string_view(flatbuffers::FlatBufferBuilder& builder,
                                           flatsync::SyncMessageBuilder& message_builder) {
    const auto root = message_builder.Finish();
    // No file identifier; Finish (not FinishSizePrefixed) writes no size prefix.
    builder.Finish(root);
    return {reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()};
}

} // namespace sync_events
