#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

// A spear of `player_id` falling on `target_enemy_id`.
class FallingSpearSpawned final : public GameEvent {
public:
    FallingSpearSpawned(int64_t spear_id, int64_t player_id, int64_t target_enemy_id);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t spear_id;
    int64_t player_id;
    int64_t target_enemy_id;
};

} // namespace game_events
