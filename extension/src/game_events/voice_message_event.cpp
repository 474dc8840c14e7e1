#include "game_events/voice_message_event.hpp"

#include <algorithm>
#include <cstddef>

namespace game_events {

VoiceMessageEvent::VoiceMessageEvent(OpusData&& packet) : packet(std::move(packet)) {}

std::pair<unsigned char*, unsigned int> VoiceMessageEvent::serialise(flatbuffers::FlatBufferBuilder& builder) {
    // The count is the encoder's result: never read more than the packet buffer
    // holds, and treat a negative (failed) count as an empty packet.
    const int32_t count =
        packet.get_data() == nullptr ? 0 : std::clamp(packet.get_size(), int32_t{0}, OpusData::MAX_PACKET_SIZE);
    const auto data = builder.CreateVector(packet.get_data(), static_cast<size_t>(count));
    flatice::VoiceMessageBuilder voice_builder(builder);
    voice_builder.add_data(data);
    const auto voice = voice_builder.Finish();
    return write_message(builder, flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE, voice.Union());
}

} // namespace game_events
