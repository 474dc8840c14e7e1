#include "sync/sync_events/sync_message_reader.hpp"

#include <string>
#include <vector>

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
    return flatsync::GetSyncMessage(data);
}

namespace {

// "<prefix><member>" for every listed value, indexed from the smallest one.
class PrefixedNames {
public:
    template <typename Enum, size_t N>
    PrefixedNames(std::string_view prefix, const Enum (&values)[N], const char* (*name_of)(Enum))
        : first(static_cast<int>(values[0])) {
        for (const Enum value : values) {
            const auto index = static_cast<size_t>(static_cast<int>(value) - first);
            if (names.size() <= index) {
                names.resize(index + 1);
            }
            names[index] = std::string(prefix) + name_of(value);
        }
    }

    std::string_view get(int value) const {
        if (value < first || static_cast<size_t>(value - first) >= names.size()) {
            return {};
        }
        return names[static_cast<size_t>(value - first)];
    }

private:
    int first;
    std::vector<std::string> names;
};

} // namespace

std::string_view enum_name(flatsync::SYNC_MESSAGE_TYPE value) {
    static const PrefixedNames names("SYNC_MESSAGE_TYPE_", flatsync::EnumValuesSYNC_MESSAGE_TYPE(),
                                     flatsync::EnumNameSYNC_MESSAGE_TYPE);
    return names.get(value);
}

std::string_view enum_name(flatsync::Validator value) {
    static const PrefixedNames names("Validator_", flatsync::EnumValuesValidator(), flatsync::EnumNameValidator);
    return names.get(value);
}

std::string_view enum_name(flatsync::GameRoomPlayerState value) {
    static const PrefixedNames names("GameRoomPlayerState_", flatsync::EnumValuesGameRoomPlayerState(),
                                     flatsync::EnumNameGameRoomPlayerState);
    return names.get(value);
}

std::string_view enum_name(flatsync::GameRoomPlayerRequestChange value) {
    static const PrefixedNames names("GameRoomPlayerRequestChange_", flatsync::EnumValuesGameRoomPlayerRequestChange(),
                                     flatsync::EnumNameGameRoomPlayerRequestChange);
    return names.get(value);
}

} // namespace sync_events
