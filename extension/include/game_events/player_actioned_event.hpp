#pragma once

#include "game_events/game_event.hpp"

namespace game_events {

// The local character's movement and skills at one sync tick. Starts all zero
// and false; the setters chain.
class PlayerActionedEvent final : public GameEvent {
public:
    PlayerActionedEvent() = default;

    PlayerActionedEvent& set_position(const godot::Vector3& new_position);
    PlayerActionedEvent& set_velocity(const godot::Vector3& new_velocity);
    // Rotation about the vertical axis, in radians.
    PlayerActionedEvent& set_y_rotation(float new_y_rotation);
    PlayerActionedEvent& set_is_using_primary_skill(bool using_skill);
    PlayerActionedEvent& set_is_using_secondary_skill(bool using_skill);

    std::pair<unsigned char*, unsigned int> serialise(flatbuffers::FlatBufferBuilder& builder) override;

private:
    godot::Vector3 position;
    godot::Vector3 velocity;
    float y_rotation = 0.0f;
    bool is_using_primary_skill = false;
    bool is_using_secondary_skill = false;
};

} // namespace game_events
