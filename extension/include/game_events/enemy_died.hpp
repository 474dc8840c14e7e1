#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

class EnemyDied final : public GameEvent {
public:
    explicit EnemyDied(int64_t enemy_id);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t enemy_id;
};

} // namespace game_events
