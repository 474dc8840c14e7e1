#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class LobbyPlayer;
namespace flatsync {
struct GamePlayer;
}

// One player of a match, as the lobby hands it to the game: who the player is,
// which character it plays and where it starts. A plain value.
class GamePlayer {
public:
    GamePlayer() = default;
    GamePlayer(int64_t player_id, std::string username, int32_t level, bool lobby_owner, int32_t character_id,
               int32_t spawn_index);

    // The local row of an offline lobby: its fields, spawn index 0.
    static GamePlayer from(const LobbyPlayer& row);

    int64_t get_player_id() const { return player_id; }
    // UTF-8.
    const std::string& get_username() const { return username; }
    int32_t get_level() const { return level; }
    bool is_lobby_owner() const { return lobby_owner; }
    int32_t get_character_id() const { return character_id; }
    int32_t get_spawn_index() const { return spawn_index; }

    // One player of the sync server's player list. A field the table leaves out
    // reads as the table's default (level 0, not the lobby owner); an absent
    // name gives the empty name.
    static GamePlayer from(const flatsync::GamePlayer& table);

    // GamePlayer{PlayerId=0 Username='' Level=1 IsLobbyOwner=1 CharacterId=0 SpawnIndex=0}
    friend std::ostream& operator<<(std::ostream& out, const GamePlayer& player);

private:
    int64_t player_id = 0;
    std::string username;
    int32_t level = 1;
    bool lobby_owner = true;
    int32_t character_id = 0;
    int32_t spawn_index = 0;
};
