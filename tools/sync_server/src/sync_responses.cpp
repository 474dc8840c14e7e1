/*
 * Builds each reply the server sends to a client as one finished FlatBuffers SyncMessage and
 * returns its bytes as a std::string. Every public method starts a fresh builder, creates the
 * strings, vectors and nested player tables first, then builds the response table from their
 * offsets, and hands it to finish, which wraps it in the message union with its type tag.
 * lobby_player serves every reply that carries lobby players. No state is kept between calls, so
 * each reply can be built independently of any other.
 */
#include "sync_server/sync_responses.hpp"

#include <flatbuffers/flatbuffers.h>

namespace sync_server {

namespace {

using Builder = flatbuffers::FlatBufferBuilder;

// The bytes are copied out because the pointer refers to the builder's own buffer, which is freed
// when the caller's builder goes out of scope. The kind given must match the table in member,
// since the reader picks the table's type from it.
std::string finish(Builder& builder, flatsync::SYNC_MESSAGE_TYPE kind, flatbuffers::Offset<void> member) {
    builder.Finish(flatsync::CreateSyncMessage(builder, kind, member));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

// The username string is created before CreateLobbyPlayer because FlatBuffers cannot create a
// string while a table is being built; the string's offset is then stored in the table.
flatbuffers::Offset<flatsync::LobbyPlayer> lobby_player(Builder& builder, const SyncResponses::Player& player) {
    const auto name = builder.CreateString(player.username.data(), player.username.size());
    return flatsync::CreateLobbyPlayer(builder, player.id, name, player.level, player.owner, player.character_id,
                                       player.ready);
}

} // namespace

std::string SyncResponses::welcome(std::string_view version) {
    Builder builder;
    const auto text = builder.CreateString(version.data(), version.size());
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_WELCOME_MESSAGE,
                  flatsync::CreateWelcomeResponse(builder, text).Union());
}

// AuthenticatePlayerResponse is a fixed-size struct, not a table, so it is written with
// CreateStruct and no child objects are needed first.
std::string SyncResponses::authenticated(int64_t player_id) {
    Builder builder;
    const flatsync::AuthenticatePlayerResponse response(player_id);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_AUTHENTICATE_PLAYER,
                  builder.CreateStruct(response).Union());
}

// Each player's table, the room key and the vector of player offsets all exist before the snapshot
// table is started.
std::string SyncResponses::snapshot(std::string_view key, int32_t difficulty, bool is_owner,
                                    const std::vector<Player>& players, bool joined) {
    Builder builder;
    const auto room_key = builder.CreateString(key.data(), key.size());
    std::vector<flatbuffers::Offset<flatsync::LobbyPlayer>> entries;
    entries.reserve(players.size());
    for (const Player& player : players) {
        entries.push_back(lobby_player(builder, player));
    }
    // The list is built from offsets in the order of players, so clients see the players in the
    // caller's order.
    const auto list = builder.CreateVector(entries);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_SNAPSHOT,
                  flatsync::CreateGameRoomSnapshotResponse(builder, room_key, difficulty, is_owner,
                                                           static_cast<uint32_t>(players.size()), list, joined)
                      .Union());
}

// CreateVector copies the ids in order; an empty player_ids gives an empty vector rather than a
// missing field.
std::string SyncResponses::create_ice_streams(const std::vector<int64_t>& player_ids, int64_t ice_request_id) {
    Builder builder;
    const auto ids = builder.CreateVector(player_ids);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CREATE_ICE_STREAMS,
                  flatsync::CreateCreateICEStreamsResponse(builder, ids, ice_request_id).Union());
}

std::string SyncResponses::player_is_about_to_join(const Player& player, int64_t ice_request_id) {
    Builder builder;
    const auto entry = lobby_player(builder, player);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_PLAYER_IS_ABOUT_TO_JOIN,
                  flatsync::CreatePlayerIsAboutToJoinResponse(builder, entry, ice_request_id).Union());
}

// Each pair pairs a player id with its text; every string is created and its IceStream table
// finished before the next one, then all are gathered into one vector.
std::string SyncResponses::connect_ice_players(const std::vector<std::pair<int64_t, std::string_view>>& streams,
                                               int64_t ice_request_id) {
    Builder builder;
    std::vector<flatbuffers::Offset<flatsync::IceStream>> entries;
    entries.reserve(streams.size());
    for (const auto& [player_id, sdp] : streams) {
        const auto text = builder.CreateString(sdp.data(), sdp.size());
        entries.push_back(flatsync::CreateIceStream(builder, player_id, text));
    }
    const auto list = builder.CreateVector(entries);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CONNECT_ICE_PLAYERS,
                  flatsync::CreateIceConnectPlayersResponse(builder, list, ice_request_id).Union());
}

// Both players' tables and the key are created before the outer table; the last field of that
// table is always false here.
std::string SyncResponses::ice_fail_join(const Player& player, const Player& caused_by, std::string_view key) {
    Builder builder;
    const auto joiner = lobby_player(builder, player);
    const auto cause = lobby_player(builder, caused_by);
    const auto room_key = builder.CreateString(key.data(), key.size());
    return finish(
        builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ICE_FAIL_JOIN_GAME_ROOM,
        flatsync::CreateIcePlayerFailedToJoinGameRoomResponse(builder, joiner, cause, room_key, false).Union());
}

std::string SyncResponses::player_state(const Player& player, flatsync::GameRoomPlayerState state) {
    Builder builder;
    const auto entry = lobby_player(builder, player);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED,
                  flatsync::CreateGameRoomPlayerStateChangedResponse(builder, entry, state).Union());
}

std::string SyncResponses::chat(int64_t player_id, std::string_view message) {
    Builder builder;
    const auto text = builder.CreateString(message.data(), message.size());
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE,
                  flatsync::CreateChatMessageResponse(builder, player_id, text).Union());
}

std::string SyncResponses::difficulty(int32_t difficulty) {
    Builder builder;
    const flatsync::DifficultyChangedResponse response(difficulty);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_DIFFICULTY_CHANGED,
                  builder.CreateStruct(response).Union());
}

// Built like snapshot, but as GamePlayer tables, which carry a spawn index instead of the ready
// flag.
std::string SyncResponses::move_to_game(const std::vector<Player>& players, int32_t difficulty) {
    Builder builder;
    std::vector<flatbuffers::Offset<flatsync::GamePlayer>> entries;
    entries.reserve(players.size());
    // Spawn indexes follow the order of players: for players A, B and C they are 0, 1 and 2.
    int32_t spawn_index = 0;
    for (const Player& player : players) {
        const auto name = builder.CreateString(player.username.data(), player.username.size());
        entries.push_back(flatsync::CreateGamePlayer(builder, player.id, name, player.level, player.owner,
                                                     player.character_id, spawn_index++));
    }
    const auto list = builder.CreateVector(entries);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_MOVE_TO_GAME_SCREEN,
                  flatsync::CreateMoveToGameScreenResponse(builder, list, difficulty).Union());
}

std::string SyncResponses::game_over(int32_t score) {
    Builder builder;
    const flatsync::GameOverResponse response(score);
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER, builder.CreateStruct(response).Union());
}

// Echoes the type of the request that failed together with the validator value, so the client can
// tell which request was rejected.
std::string SyncResponses::error(flatsync::SYNC_MESSAGE_TYPE request_type, flatsync::Validator validator) {
    Builder builder;
    return finish(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_ERROR,
                  flatsync::CreateResponseError(builder, request_type, validator).Union());
}

} // namespace sync_server
