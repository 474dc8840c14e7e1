#pragma once

#include "sync/sync_events/sync_event.hpp"

#include <string>

namespace sync_events {

// REQUEST_AUTHENTICATE_PLAYER: the player's user name and level.
class AuthenticationRequest : public SyncEvent {
public:
    AuthenticationRequest(std::string username, int level);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    std::string username;
    int level;
};

// REQUEST_JOIN_ROOM: a new room, or the room of the given key. Keeps only a
// reference to the key: the caller keeps it alive until serialise returns.
// The key is not read when a new room is asked for.
class JoinGameRoomRequest : public SyncEvent {
public:
    JoinGameRoomRequest(bool new_room, const std::string& game_room_key);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    bool new_room;
    const std::string& game_room_key;
};

// REQUEST_ICE_SDP_STRING: the local session description for the ICE stream
// to a remote player, or a failure without description.
class IceSDPRequest : public SyncEvent {
public:
    IceSDPRequest(bool success, std::string sdp, long long player_id, long long ice_request_id);
    IceSDPRequest(bool success, long long player_id, long long ice_request_id);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    bool success;
    std::string sdp;
    long long player_id;
    long long ice_request_id;
};

// REQUEST_ICE_CONNECTION_STATUS: whether the ICE link to a player connected.
class IceConnectionStatus : public SyncEvent {
public:
    IceConnectionStatus(long long player_id, bool connected, long long ice_request_id);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    long long player_id;
    bool connected;
    long long ice_request_id;
};

// REQUEST_LEAVE_ROOM.
class LeaveGameRoomRequest : public SyncEvent {
public:
    LeaveGameRoomRequest() = default;
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;
};

// REQUEST_CHAT_MESSAGE: one chat line.
class ChatMessageRequest : public SyncEvent {
public:
    explicit ChatMessageRequest(std::string message);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    std::string message;
};

// REQUEST_DIFFICULTY_CHANGED: the difficulty the lobby owner chose.
class GameDifficultyChangedRequest : public SyncEvent {
public:
    explicit GameDifficultyChangedRequest(int difficulty);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    int difficulty;
};

// REQUEST_START_GAME.
class StartGameRequest : public SyncEvent {
public:
    StartGameRequest() = default;
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;
};

// REQUEST_GAME_OVER: the players' common score at the end of the match.
class GameOverRequest : public SyncEvent {
public:
    explicit GameOverRequest(int score);
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;

private:
    int score;
};

// REQUEST_PLAY_AGAIN.
class PlayAgainRequest : public SyncEvent {
public:
    PlayAgainRequest() = default;
    std::string_view serialise(flatbuffers::FlatBufferBuilder& builder) const override;
};

} // namespace sync_events
