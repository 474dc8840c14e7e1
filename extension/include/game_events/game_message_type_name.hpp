#pragma once

#include "game_message_generated.h"
#include "util/enum_util.hpp"

#include <string_view>

namespace game_events {

// The enumerator name of a message type for log lines, such as
// "GAME_MESSAGE_TYPE_ENEMY_DIED"; empty for a value outside the enumeration.
std::string_view game_message_type_name(flatice::GAME_MESSAGE_TYPE type);

} // namespace game_events

template <>
struct EnumNames<flatice::GAME_MESSAGE_TYPE> {
    static std::string_view name(flatice::GAME_MESSAGE_TYPE type) { return game_events::game_message_type_name(type); }
};
