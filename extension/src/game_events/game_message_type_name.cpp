#include "game_events/game_message_type_name.hpp"

#include <array>
#include <string>

namespace game_events {

std::string_view game_message_type_name(flatice::GAME_MESSAGE_TYPE type) {
    // flatc names the values without the enum's prefix ("ENEMY_DIED").
    static const auto names = [] {
        std::array<std::string, flatice::GAME_MESSAGE_TYPE_MAX + 1> prefixed;
        for (const flatice::GAME_MESSAGE_TYPE value : flatice::EnumValuesGAME_MESSAGE_TYPE()) {
            prefixed[value] = std::string("GAME_MESSAGE_TYPE_") + flatice::EnumNameGAME_MESSAGE_TYPE(value);
        }
        return prefixed;
    }();
    if (type > flatice::GAME_MESSAGE_TYPE_MAX) {
        return {};
    }
    return names[type];
}

} // namespace game_events
