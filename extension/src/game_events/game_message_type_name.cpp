#include "game_events/game_message_type_name.hpp"

namespace game_events {

std::string_view game_message_type_name(flatice::GAME_MESSAGE_TYPE type) {
    static const EnumNameTable names("GAME_MESSAGE_TYPE_", flatice::EnumValuesGAME_MESSAGE_TYPE(),
                                     flatice::EnumNameGAME_MESSAGE_TYPE);
    return names.get(type);
}

} // namespace game_events
