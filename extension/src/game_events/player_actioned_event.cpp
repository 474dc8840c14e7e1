#include "game_events/player_actioned_event.hpp"

namespace game_events {

PlayerActionedEvent& PlayerActionedEvent::set_position(const godot::Vector3& new_position) {
    position = new_position;
    return *this;
}

PlayerActionedEvent& PlayerActionedEvent::set_velocity(const godot::Vector3& new_velocity) {
    velocity = new_velocity;
    return *this;
}

PlayerActionedEvent& PlayerActionedEvent::set_y_rotation(float new_y_rotation) {
    y_rotation = new_y_rotation;
    return *this;
}

PlayerActionedEvent& PlayerActionedEvent::set_is_using_primary_skill(bool using_skill) {
    is_using_primary_skill = using_skill;
    return *this;
}

PlayerActionedEvent& PlayerActionedEvent::set_is_using_secondary_skill(bool using_skill) {
    is_using_secondary_skill = using_skill;
    return *this;
}

std::pair<unsigned char*, unsigned int> PlayerActionedEvent::serialise(flatbuffers::FlatBufferBuilder& builder) {
    return write_struct_message(builder,
                                flatice::PlayerActioned(serialise_vector3(position), serialise_vector3(velocity),
                                                        y_rotation, is_using_primary_skill, is_using_secondary_skill));
}

} // namespace game_events
