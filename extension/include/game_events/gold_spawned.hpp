#pragma once

#include "game_events/game_event.hpp"

#include <cstdint>

namespace game_events {

class GoldSpawned final : public GameEvent {
public:
    GoldSpawned(int64_t gold_id, const godot::Vector3& position);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    int64_t gold_id;
    godot::Vector3 position;
};

} // namespace game_events
