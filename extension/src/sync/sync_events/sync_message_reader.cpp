#include "sync/sync_events/sync_message_reader.hpp"

#include "util/flat_buffer_alignment.hpp"

namespace sync_events {

const flatsync::SyncMessage* verify_sync_message(const uint8_t* data, size_t size) {
    // The verifier asserts on buffers of 2 GiB or more instead of refusing them.
    if (data == nullptr || size == 0 || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
        return nullptr;
    }
    flatbuffers::Verifier verifier(data, size);
    if (!verifier.VerifyBuffer<flatsync::SyncMessage>(nullptr)) {
        return nullptr;
    }
    const flatsync::SyncMessage* message = flatsync::GetSyncMessage(data);
    // The verifier leaves out the element alignment of vectors; of the
    // members, only the ICE stream creation holds a vector of 8-byte elements.
    if (const auto* streams = message_member<flatsync::CreateICEStreamsResponse>(*message)) {
        if (!FlatBufferAlignment::elements_aligned(data, streams->player_ids())) {
            return nullptr;
        }
    }
    return message;
}

std::string_view enum_name(flatsync::SYNC_MESSAGE_TYPE value) {
    static const EnumNameTable names("SYNC_MESSAGE_TYPE_", flatsync::EnumValuesSYNC_MESSAGE_TYPE(),
                                     flatsync::EnumNameSYNC_MESSAGE_TYPE);
    return names.get(value);
}

std::string_view enum_name(flatsync::Validator value) {
    static const EnumNameTable names("Validator_", flatsync::EnumValuesValidator(), flatsync::EnumNameValidator);
    return names.get(value);
}

std::string_view enum_name(flatsync::GameRoomPlayerState value) {
    static const EnumNameTable names("GameRoomPlayerState_", flatsync::EnumValuesGameRoomPlayerState(),
                                     flatsync::EnumNameGameRoomPlayerState);
    return names.get(value);
}

std::string_view enum_name(flatsync::GameRoomPlayerRequestChange value) {
    static const EnumNameTable names("GameRoomPlayerRequestChange_", flatsync::EnumValuesGameRoomPlayerRequestChange(),
                                     flatsync::EnumNameGameRoomPlayerRequestChange);
    return names.get(value);
}

} // namespace sync_events
