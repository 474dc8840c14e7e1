#pragma once

// Builders of the messages the server sends: one finished sync message each
// (no file identifier, no size prefix), as the bytes of one binary frame.

#include "sync_message_generated.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sync_server {

class SyncResponses {
public:
    // A player as the lobby shows it.
    struct Player {
        int64_t id = 0;
        std::string_view username;
        int32_t level = 0;
        bool owner = false;
        int32_t character_id = 0;
        bool ready = false;
    };

    static std::string welcome(std::string_view version);
    static std::string authenticated(int64_t player_id);
    static std::string snapshot(std::string_view key, int32_t difficulty, bool is_owner,
                                const std::vector<Player>& players, bool joined);
    static std::string create_ice_streams(const std::vector<int64_t>& player_ids, int64_t ice_request_id);
    static std::string player_is_about_to_join(const Player& player, int64_t ice_request_id);
    // Each entry: the player the description belongs to and its text.
    static std::string connect_ice_players(const std::vector<std::pair<int64_t, std::string_view>>& streams,
                                           int64_t ice_request_id);
    static std::string ice_fail_join(const Player& player, const Player& caused_by, std::string_view key);
    static std::string player_state(const Player& player, flatsync::GameRoomPlayerState state);
    static std::string chat(int64_t player_id, std::string_view message);
    static std::string difficulty(int32_t difficulty);
    // Players in spawn order: the index in the vector is the spawn index.
    static std::string move_to_game(const std::vector<Player>& players, int32_t difficulty);
    static std::string game_over(int32_t score);
    static std::string error(flatsync::SYNC_MESSAGE_TYPE request_type, flatsync::Validator validator);
};

} // namespace sync_server
