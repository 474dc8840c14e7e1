#pragma once

#include "game_message_generated.h"

#include <flatbuffers/flatbuffers.h>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <utility>

namespace game_events {

// One outgoing game message in object form. The producer fills it with plain
// values and hands it over as std::unique_ptr<GameEvent>; the coordinator's
// sending thread later writes it into its builder and broadcasts the bytes.
class GameEvent {
public:
    virtual ~GameEvent() = default;

    // Writes exactly one game message into `builder`, which must be empty (its
    // owner clears it; an event never does). Returns the first byte of the
    // finished message and its size; the bytes belong to the builder and stay
    // valid until it is cleared, written again or destroyed.
    virtual std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) = 0;

    // Ends the root table that `message_builder` holds (type and member already
    // added) and finishes the buffer with it as root, without file identifier
    // and without size prefix.
    static std::pair<unsigned char*, unsigned int> to_ice_message(flatbuffers::FlatBufferBuilder& builder,
                                                                  flatice::GameMessageBuilder& message_builder);

    static flatice::Vector2 serialise_vector2(const godot::Vector2& vector);
    static flatice::Vector3 serialise_vector3(const godot::Vector3& vector);
    static godot::Vector2 deserialise_vector2(const flatice::Vector2& vector);
    static godot::Vector3 deserialise_vector3(const flatice::Vector3& vector);

protected:
    // Writes the root table: the type byte first, then the offset of `member`,
    // which the caller has just written.
    static std::pair<unsigned char*, unsigned int> write_message(flatbuffers::FlatBufferBuilder& builder,
                                                                 flatice::GAME_MESSAGE_TYPE type,
                                                                 flatbuffers::Offset<void> member);

    // Creates a struct member at its own alignment, immediately followed by
    // the root table, so the struct ends up right behind the type byte.
    template <class Struct>
    static std::pair<unsigned char*, unsigned int> write_struct_message(flatbuffers::FlatBufferBuilder& builder,
                                                                        const Struct& member) {
        const auto offset = builder.CreateStruct(member);
        return write_message(builder, flatice::GAME_MESSAGE_TYPETraits<Struct>::enum_value, offset.Union());
    }
};

// Writes nothing: the result is a null pointer with size 0 and the builder is
// left untouched. The coordinator discards it before it is queued.
class NoEvent final : public GameEvent {
public:
    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;
};

} // namespace game_events
