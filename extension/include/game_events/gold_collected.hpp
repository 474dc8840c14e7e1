#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

class GoldCollected final : public GameEvent {
public:
    explicit GoldCollected(int64_t gold_id);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t gold_id;
};

} // namespace game_events
