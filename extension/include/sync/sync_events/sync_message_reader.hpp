#pragma once

// Verification of received sync messages and the accessors that read them.
// Verification checks that everything present lies inside the buffer; it
// does not check that a field is present. Readers go through the accessors
// below, which turn absent members, strings, vectors and tables into empty
// results instead of null dereferences.

#include "sync_message_generated.h"
#include "util/enum_util.hpp"

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sync_events {

// The root of `size` bytes at `data` when they verify as one sync message
// (no file identifier, no size prefix; the verifier's default limits: depth
// 64, 1,000,000 tables, alignment checked, vector elements included); nullptr
// otherwise. `data` must be aligned to 8. The root points into `data`. Never
// throws, never logs.
const flatsync::SyncMessage* verify_sync_message(const uint8_t* data, size_t size);

// The union member when the message is of Member's kind and carries it;
// nullptr for another kind or an absent member.
template <typename Member>
const Member* message_member(const flatsync::SyncMessage& message) {
    return message.template message_as<Member>();
}

// The bytes of a string field; empty optional when the field is absent. A
// present empty string gives an empty view.
inline std::optional<std::string_view> read_string(const flatbuffers::String* field) {
    if (field == nullptr) {
        return std::nullopt;
    }
    return field->string_view();
}

// The bytes of a string field, or the empty text when it is absent.
inline std::string_view read_string_or_empty(const flatbuffers::String* field) {
    return field == nullptr ? std::string_view() : field->string_view();
}

// Number of elements of a vector field; 0 when it is absent.
template <typename T>
flatbuffers::uoffset_t read_length(const flatbuffers::Vector<T>* vector) {
    return vector == nullptr ? 0 : vector->size();
}

// `count` when the vector holds at least that many elements (a count of 0
// needs no vector); empty optional when the count describes more elements
// than there are.
template <typename T>
std::optional<flatbuffers::uoffset_t> read_count(const flatbuffers::Vector<T>* vector, uint32_t count) {
    if (count > read_length(vector)) {
        return std::nullopt;
    }
    return count;
}

// The player id of an optional player table (flatsync::LobbyPlayer,
// flatsync::GamePlayer, flatsync::IceStream); 0 when the table is absent.
template <typename PlayerTable>
int64_t read_player_id(const PlayerTable* player) {
    return player == nullptr ? 0 : player->player_id();
}

// The user name of an optional player table; empty optional when the table
// or its name is absent.
template <typename PlayerTable>
std::optional<std::string_view> read_player_name(const PlayerTable* player) {
    return player == nullptr ? std::nullopt : read_string(player->username());
}

// The kind of the request an error answers: the low byte of request_type.
inline flatsync::SYNC_MESSAGE_TYPE read_request_type(const flatsync::ResponseError& error) {
    return static_cast<flatsync::SYNC_MESSAGE_TYPE>(static_cast<uint32_t>(error.request_type()) & 0xFFu);
}

// Names of enumeration values as log lines show them: the enumeration's
// prefix and the member ("SYNC_MESSAGE_TYPE_RESPONSE_ERROR",
// "Validator_GAME_ROOM_IS_NOT_FULL"); the empty text for a value the schema
// does not list.
std::string_view enum_name(flatsync::SYNC_MESSAGE_TYPE value);
std::string_view enum_name(flatsync::Validator value);
std::string_view enum_name(flatsync::GameRoomPlayerState value);
std::string_view enum_name(flatsync::GameRoomPlayerRequestChange value);

} // namespace sync_events

// EnumUtil::name for the sync enums, through enum_name above.
template <typename Enum>
struct SyncEnumNames {
    static std::string_view name(Enum value) { return sync_events::enum_name(value); }
};
template <>
struct EnumNames<flatsync::SYNC_MESSAGE_TYPE> : SyncEnumNames<flatsync::SYNC_MESSAGE_TYPE> {};
template <>
struct EnumNames<flatsync::Validator> : SyncEnumNames<flatsync::Validator> {};
template <>
struct EnumNames<flatsync::GameRoomPlayerState> : SyncEnumNames<flatsync::GameRoomPlayerState> {};
template <>
struct EnumNames<flatsync::GameRoomPlayerRequestChange> : SyncEnumNames<flatsync::GameRoomPlayerRequestChange> {};
