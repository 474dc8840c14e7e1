#pragma once

#include "game_events/game_event.hpp"
#include "voice_chat/opus_data.hpp"

namespace game_events {

// One encoded voice frame. Owns the packet; its buffer goes back to the
// scalable allocator when the event is destroyed.
class VoiceMessageEvent final : public GameEvent {
public:
    // Takes the packet over; `packet` is left empty.
    explicit VoiceMessageEvent(OpusData&& packet);

    // Copies the packet's bytes into the builder as the message's byte vector.
    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    OpusData packet;
};

} // namespace game_events
