#pragma once

#include "screens/game_player.hpp"

#include <godot_cpp/classes/node.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

// The state of the current session that the lobby, game and game-over screens
// share; the autoload at "/root/GameSessionData". Written on the main thread.
// During a match the players and the local player id stay as they are, and the
// network threads may read them; is_playing_online may be read at any time.
class GameSessionData : public godot::Node {
    GDCLASS(GameSessionData, godot::Node)

public:
    enum REASON_FINISHED : int32_t {
        INTERNET_CONNECTION_LOST = 0,
        HOST_DISCONNECTED = 1,
        TIME_OVER = 2,
    };

    void _ready() override;

    int32_t get_game_score() const;
    GameSessionData& set_game_score(int32_t score);
    GameSessionData& set_reason_for_game_finishing(REASON_FINISHED reason);
    REASON_FINISHED get_reason_for_game_finishing() const;
    // "Internet connection lost", "The game host disconnected", "Time over", or
    // "Unknown" for any other value.
    std::string_view get_reason_for_game_finishing_str() const;
    int32_t get_difficulty() const;
    GameSessionData& set_difficulty(int32_t difficulty);
    int64_t get_local_player_id() const;
    GameSessionData& set_local_player_id(int64_t player_id);

    const std::unordered_map<int64_t, GamePlayer>& get_players() const;
    // Stores a copy under the record's player id; a stored id keeps its record.
    GameSessionData& add_player(const GamePlayer& player);
    // A record is stored under that id. Safe on any thread.
    bool has_player(int64_t player_id) const;
    // More than one player is stored. Safe on any thread.
    bool is_playing_online() const;
    // The first stored player, in map order, that owns the lobby; 0 when none.
    int64_t get_lobby_owner_id() const;

    bool is_lobby_owner() const;
    GameSessionData& set_is_lobby_owner(bool lobby_owner);
    GameSessionData& set_play_again(bool play_again);
    // The play-again choice, cleared by reading it.
    bool reset_play_again();

    // Resets everything for a new game except the play-again choice.
    GameSessionData& clear();

protected:
    static void _bind_methods();

private:
    int32_t game_score = 0;
    REASON_FINISHED reason_for_game_finishing = TIME_OVER;
    int32_t difficulty = 1;
    int64_t local_player_id = 0;
    // Written on the main thread under players_mutex; the main thread reads
    // without it, other threads only through has_player, under it.
    mutable std::shared_mutex players_mutex;
    std::unordered_map<int64_t, GamePlayer> players;
    // The size of players, for readers on other threads.
    std::atomic<size_t> player_count{0};
    bool lobby_owner = false;
    bool play_again = false;
};
