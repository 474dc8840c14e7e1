#pragma once

#include <godot_cpp/variant/string.hpp>

#include <cstdint>

// What a lobby row shows of its player, read when a request is written from it.
// The lobby's row node implements it; main thread only, as the row's labels are
// scene nodes.
class LobbyPlayerView {
public:
    virtual ~LobbyPlayerView() = default;

    virtual int64_t get_player_id() const = 0;
    // The text of the row's name label.
    virtual godot::String get_player_name() const = 0;
    // The row's level label read as an integer; 1 when it does not hold one.
    virtual int32_t get_level() const = 0;
    virtual bool is_lobby_owner() const = 0;
    virtual int32_t get_character_id() const = 0;
    virtual bool is_ready() const = 0;
};
