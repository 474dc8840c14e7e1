#include "sync/sync_events/player_state_change_request.hpp"

#include "screen_ui/lobby_screen/lobby_player_view.hpp"
#include "util/gd_string_util.hpp"

namespace sync_events {

PlayerStateChangeRequest::PlayerStateChangeRequest(const LobbyPlayerView* player,
                                                   flatsync::GameRoomPlayerRequestChange change)
    : player(player), change(change) {}

std::string_view PlayerStateChangeRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    // The name goes first, before any table is started; then the other values.
    const std::string name = GDStringUtil::to_string(player->get_player_name());
    const auto username = builder.CreateString(name);
    const bool ready = player->is_ready();
    const int32_t character_id = player->get_character_id();
    const bool lobby_owner = player->is_lobby_owner();
    const int32_t level = player->get_level();
    const int64_t player_id = player->get_player_id();

    const auto lobby_player =
        flatsync::CreateLobbyPlayer(builder, player_id, username, level, lobby_owner, character_id, ready);
    const auto request = flatsync::CreateGameRoomPlayerChangeRequest(builder, lobby_player, change);

    flatsync::SyncMessageBuilder message_builder(builder);
    message_builder.add_message(request.Union());
    message_builder.add_message_type(flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE);
    return SyncEvent::to_string_view(builder, message_builder);
}

} // namespace sync_events
