#include "sync/sync_events/sync_requests.hpp"

#include <utility>

namespace sync_events {

namespace {

// Adds the member and its kind to a new root and finishes the buffer.
template <typename Member>
std::string_view finish_message(flatbuffers::FlatBufferBuilder& builder, flatsync::SYNC_MESSAGE_TYPE type,
                                flatbuffers::Offset<Member> member) {
    flatsync::SyncMessageBuilder message_builder(builder);
    message_builder.add_message(member.Union());
    message_builder.add_message_type(type);
    return SyncEvent::to_string_view(builder, message_builder);
}

} // namespace

AuthenticationRequest::AuthenticationRequest(std::string username, int level)
    : username(std::move(username)), level(level) {}

std::string_view AuthenticationRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const auto name = builder.CreateString(username);
    const auto member = flatsync::CreateAuthenticatePlayerRequest(builder, name, level);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_AUTHENTICATE_PLAYER, member);
}

JoinGameRoomRequest::JoinGameRoomRequest(bool new_room, const std::string& game_room_key)
    : new_room(new_room), game_room_key(game_room_key) {}

std::string_view JoinGameRoomRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const auto key = new_room ? builder.CreateString("", 0) : builder.CreateString(game_room_key);
    const auto member = flatsync::CreateJoinRoomRequest(builder, new_room, key);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, member);
}

IceSDPRequest::IceSDPRequest(bool success, std::string sdp, long long player_id, long long ice_request_id)
    : success(success), sdp(std::move(sdp)), player_id(player_id), ice_request_id(ice_request_id) {}

IceSDPRequest::IceSDPRequest(bool success, long long player_id, long long ice_request_id)
    : IceSDPRequest(success, std::string(), player_id, ice_request_id) {}

std::string_view IceSDPRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const auto description = builder.CreateString(sdp);
    const auto stream = flatsync::CreateIceStream(builder, player_id, description);
    const auto member = flatsync::CreateIceSdpStringRequest(builder, success, stream, ice_request_id);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_SDP_STRING, member);
}

IceConnectionStatus::IceConnectionStatus(long long player_id, bool connected, long long ice_request_id)
    : player_id(player_id), connected(connected), ice_request_id(ice_request_id) {}

std::string_view IceConnectionStatus::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const flatsync::IceConnectionStatusRequest status(player_id, connected, ice_request_id);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_ICE_CONNECTION_STATUS,
                          builder.CreateStruct(status));
}

std::string_view LeaveGameRoomRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_LEAVE_ROOM,
                          flatsync::CreateLeaveRoomRequest(builder));
}

ChatMessageRequest::ChatMessageRequest(std::string message) : message(std::move(message)) {}

std::string_view ChatMessageRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const auto text = builder.CreateString(message);
    const auto member = flatsync::CreateChatMessageRequest(builder, text);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE, member);
}

GameDifficultyChangedRequest::GameDifficultyChangedRequest(int difficulty) : difficulty(difficulty) {}

std::string_view GameDifficultyChangedRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const flatsync::DifficultyChangedRequest request(difficulty);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_DIFFICULTY_CHANGED,
                          builder.CreateStruct(request));
}

std::string_view StartGameRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_START_GAME,
                          flatsync::CreateStartGameRequest(builder));
}

GameOverRequest::GameOverRequest(int score) : score(score) {}

std::string_view GameOverRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    const flatsync::GameOverRequest request(score);
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_OVER, builder.CreateStruct(request));
}

std::string_view PlayAgainRequest::serialise(flatbuffers::FlatBufferBuilder& builder) const {
    return finish_message(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_PLAY_AGAIN,
                          flatsync::CreatePlayAgainRequest(builder));
}

} // namespace sync_events
