#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

// The players' common score.
class GameScoreUpdated final : public GameEvent {
public:
    explicit GameScoreUpdated(int32_t score);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int32_t score;
};

} // namespace game_events
