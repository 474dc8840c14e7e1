#pragma once

#include "sync/sync_events/sync_event.hpp"

class LobbyPlayerView;

namespace sync_events {

// REQUEST_GAME_ROOM_PLAYER_CHANGE: kick a lobby player, toggle ready, hand over
// the lobby or change the character. The player's whole record is read off the
// lobby row when the request is written, so the values sent are those the row
// shows then. Main thread only: the row's getters read scene nodes.
class PlayerStateChangeRequest : public SyncEvent {
public:
    // Keeps the row (never null, not owned), which must outlive serialise.
    PlayerStateChangeRequest(const LobbyPlayerView* player, flatsync::GameRoomPlayerRequestChange change);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    const LobbyPlayerView* player;
    flatsync::GameRoomPlayerRequestChange change;
};

} // namespace sync_events
