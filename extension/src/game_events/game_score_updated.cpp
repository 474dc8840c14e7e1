#include "game_events/game_score_updated.hpp"

namespace game_events {

GameScoreUpdated::GameScoreUpdated(int32_t score) : score(score) {}

std::pair<unsigned char*, unsigned int> GameScoreUpdated::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder, flatice::GameScoreUpdated(score));
}

} // namespace game_events
