#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

// A heartbeat (or its echo): the player who beat first and that player's clock.
class HeartbeatEvent final : public GameEvent {
public:
    // `timestamp`: milliseconds on the clock of the player who beat first.
    HeartbeatEvent(int64_t player_id, int64_t timestamp);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t player_id;
    int64_t timestamp;
};

} // namespace game_events
