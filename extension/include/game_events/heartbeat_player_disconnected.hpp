#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

// Tells the peers that a player missed too many heartbeats.
class HeartbeatPlayerDisconnected final : public GameEvent {
public:
    explicit HeartbeatPlayerDisconnected(int64_t player_id);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t player_id;
};

} // namespace game_events
