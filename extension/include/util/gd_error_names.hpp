#pragma once

#include "util/enum_util.hpp"

#include <godot_cpp/classes/global_constants.hpp>

#include <string_view>

// The engine's error codes: "OK" for 0 through "ERR_PRINTER_ON_FIRE" for 48.
template <>
struct EnumNames<godot::Error> {
    static std::string_view name(godot::Error value);
};
