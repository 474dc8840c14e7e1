#include "screens/game_player.hpp"

#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "util/gd_string_util.hpp"

#include <utility>

GamePlayer::GamePlayer(int64_t player_id, std::string username, int32_t level, bool lobby_owner, int32_t character_id,
                       int32_t spawn_index)
    : player_id(player_id),
      username(std::move(username)),
      level(level),
      lobby_owner(lobby_owner),
      character_id(character_id),
      spawn_index(spawn_index) {}

GamePlayer GamePlayer::from(const LobbyPlayer& row) {
    return GamePlayer(row.get_player_id(), GDStringUtil::to_string(row.get_player_name()), row.get_level(),
                      row.is_lobby_owner(), row.get_character_id(), 0);
}

GamePlayer GamePlayer::from(const flatsync::GamePlayer& table) {
    return GamePlayer(table.player_id(), std::string(sync_events::read_string_or_empty(table.username())),
                      table.level(), table.is_lobby_owner(), table.character_id(), table.spawn_index());
}

std::ostream& operator<<(std::ostream& out, const GamePlayer& player) {
    return out << "GamePlayer{PlayerId=" << player.player_id << " Username='" << player.username
               << "' Level=" << player.level << " IsLobbyOwner=" << player.lobby_owner
               << " CharacterId=" << player.character_id << " SpawnIndex=" << player.spawn_index << "}";
}
