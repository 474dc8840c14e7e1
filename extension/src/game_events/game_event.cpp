#include "game_events/game_event.hpp"

namespace game_events {

std::pair<unsigned char*, unsigned int> GameEvent::to_ice_message(flatbuffers::FlatBufferBuilder& builder,
                                                                  flatice::GameMessageBuilder& message_builder) {
    const auto root = message_builder.Finish();
    builder.Finish(root);
    return {builder.GetBufferPointer(), builder.GetSize()};
}

std::pair<unsigned char*, unsigned int> GameEvent::write_message(flatbuffers::FlatBufferBuilder& builder,
                                                                 flatice::GAME_MESSAGE_TYPE type,
                                                                 flatbuffers::Offset<void> member) {
    flatice::GameMessageBuilder message_builder(builder);
    message_builder.add_message_type(type);
    message_builder.add_message(member);
    return to_ice_message(builder, message_builder);
}

flatice::Vector2 GameEvent::serialise_vector2(const godot::Vector2& vector) {
    return flatice::Vector2(vector.x, vector.y);
}

flatice::Vector3 GameEvent::serialise_vector3(const godot::Vector3& vector) {
    return flatice::Vector3(vector.x, vector.y, vector.z);
}

godot::Vector2 GameEvent::deserialise_vector2(const flatice::Vector2& vector) {
    return godot::Vector2(vector.x(), vector.y());
}

godot::Vector3 GameEvent::deserialise_vector3(const flatice::Vector3& vector) {
    return godot::Vector3(vector.x(), vector.y(), vector.z());
}

std::pair<unsigned char*, unsigned int> NoEvent::serialise(flatbuffers::FlatBufferBuilder&) { return {nullptr, 0}; }

} // namespace game_events
