#include "autoload/game_session_data.hpp"

#include <mutex>

void GameSessionData::_bind_methods() {}

void GameSessionData::_ready() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}

int32_t GameSessionData::get_game_score() const { return game_score; }

GameSessionData& GameSessionData::set_game_score(int32_t score) {
    game_score = score;
    return *this;
}

GameSessionData& GameSessionData::set_reason_for_game_finishing(REASON_FINISHED reason) {
    reason_for_game_finishing = reason;
    return *this;
}

GameSessionData::REASON_FINISHED GameSessionData::get_reason_for_game_finishing() const {
    return reason_for_game_finishing;
}

std::string_view GameSessionData::get_reason_for_game_finishing_str() const {
    switch (reason_for_game_finishing) {
    case INTERNET_CONNECTION_LOST:
        return "Internet connection lost";
    case HOST_DISCONNECTED:
        return "The game host disconnected";
    case TIME_OVER:
        return "Time over";
    }
    return "Unknown";
}

int32_t GameSessionData::get_difficulty() const { return difficulty; }

GameSessionData& GameSessionData::set_difficulty(int32_t value) {
    difficulty = value;
    return *this;
}

int64_t GameSessionData::get_local_player_id() const { return local_player_id; }

GameSessionData& GameSessionData::set_local_player_id(int64_t player_id) {
    local_player_id = player_id;
    return *this;
}

const std::unordered_map<int64_t, GamePlayer>& GameSessionData::get_players() const { return players; }

GameSessionData& GameSessionData::add_player(const GamePlayer& player) {
    std::unique_lock lock(players_mutex);
    players.try_emplace(player.get_player_id(), player);
    player_count.store(players.size());
    return *this;
}

bool GameSessionData::has_player(int64_t player_id) const {
    std::shared_lock lock(players_mutex);
    return players.contains(player_id);
}

bool GameSessionData::is_playing_online() const { return player_count.load() > 1; }

int64_t GameSessionData::get_lobby_owner_id() const {
    for (const auto& [player_id, player] : players) {
        if (player.is_lobby_owner()) {
            return player.get_player_id();
        }
    }
    return 0;
}

bool GameSessionData::is_lobby_owner() const { return lobby_owner; }

GameSessionData& GameSessionData::set_is_lobby_owner(bool value) {
    lobby_owner = value;
    return *this;
}

GameSessionData& GameSessionData::set_play_again(bool value) {
    play_again = value;
    return *this;
}

bool GameSessionData::reset_play_again() {
    const bool chosen = play_again;
    play_again = false;
    return chosen;
}

GameSessionData& GameSessionData::clear() {
    lobby_owner = false;
    game_score = 0;
    reason_for_game_finishing = TIME_OVER;
    difficulty = 1;
    local_player_id = 0;
    {
        std::unique_lock lock(players_mutex);
        players.clear();
    }
    player_count.store(0);
    return *this;
}
