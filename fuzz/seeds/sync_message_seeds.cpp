// Seeds of sync_message: every request as the game's client writes it and
// every response as the room server writes it.

#include "seeds.hpp"

#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"
#include "sync_server/sync_responses.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace fuzz_seeds {

namespace {

using sync_server::SyncResponses;

std::string serialised(const sync_events::SyncEvent& request) {
    flatbuffers::FlatBufferBuilder builder;
    return std::string(request.serialise(builder));
}

std::string check_message(const std::string&, std::string_view bytes) {
    // Verified from an aligned copy, as the client's reader gets its frames.
    std::vector<uint64_t> aligned((bytes.size() + 7) / 8);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(aligned.data()));
    return sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size()) != nullptr
               ? std::string()
               : "does not verify as a sync message";
}

} // namespace

std::string player_change_request(int64_t player_id, std::string_view name, int32_t level, bool lobby_owner,
                                  int32_t character_id, bool ready, flatsync::GameRoomPlayerRequestChange change) {
    flatbuffers::FlatBufferBuilder builder;
    const auto username = builder.CreateString(name);
    const auto lobby_player =
        flatsync::CreateLobbyPlayer(builder, player_id, username, level, lobby_owner, character_id, ready);
    const auto request = flatsync::CreateGameRoomPlayerChangeRequest(builder, lobby_player, change);
    flatsync::SyncMessageBuilder message_builder(builder);
    message_builder.add_message(request.Union());
    message_builder.add_message_type(flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE);
    return std::string(sync_events::SyncEvent::to_string_view(builder, message_builder));
}

Target sync_message_seeds() {
    using namespace sync_events;
    Target target{"sync_message", {}, check_message};
    const auto add = [&target](std::string name, std::string bytes) {
        target.seeds.push_back({std::move(name), std::move(bytes)});
    };
    const std::string key = "K7Q2ZD";
    const std::string description = ice_description_example();

    add("request_authenticate_player.bin", serialised(AuthenticationRequest("ana", 12)));
    add("request_join_new_room.bin", serialised(JoinGameRoomRequest(true, key)));
    add("request_join_room_by_key.bin", serialised(JoinGameRoomRequest(false, key)));
    add("request_ice_sdp_string.bin", serialised(IceSDPRequest(true, description, 1, 1)));
    add("request_ice_sdp_string_failed.bin", serialised(IceSDPRequest(false, 1, 1)));
    add("request_ice_connection_status.bin", serialised(IceConnectionStatus(1, true, 1)));
    add("request_leave_room.bin", serialised(LeaveGameRoomRequest()));
    add("request_player_change_ready.bin",
        player_change_request(2, "bo", 7, false, 1, true, flatsync::GameRoomPlayerRequestChange_Ready));
    add("request_chat_message.bin", serialised(ChatMessageRequest("ready when you are")));
    add("request_difficulty_changed.bin", serialised(GameDifficultyChangedRequest(2)));
    add("request_start_game.bin", serialised(StartGameRequest()));
    add("request_game_over.bin", serialised(GameOverRequest(1250)));
    add("request_play_again.bin", serialised(PlayAgainRequest()));

    const SyncResponses::Player ana{1, "ana", 12, true, 0, true};
    const SyncResponses::Player bo{2, "bo", 7, false, 1, true};
    const SyncResponses::Player cy{3, "cy", 3, false, 2, false};
    add("response_welcome_message.bin", SyncResponses::welcome("20240213"));
    add("response_authenticate_player.bin", SyncResponses::authenticated(1));
    add("response_game_room_snapshot.bin", SyncResponses::snapshot(key, 1, false, {ana, bo}, true));
    add("response_create_ice_streams.bin", SyncResponses::create_ice_streams({1, 2}, 2));
    add("response_player_is_about_to_join.bin", SyncResponses::player_is_about_to_join(cy, 2));
    add("response_connect_ice_players.bin", SyncResponses::connect_ice_players({{1, description}}, 2));
    add("response_ice_fail_join_game_room.bin", SyncResponses::ice_fail_join(cy, bo, key));
    add("response_player_state_changed.bin",
        SyncResponses::player_state(bo, flatsync::GameRoomPlayerState_CharacterChanged));
    add("response_chat_message.bin", SyncResponses::chat(2, "ready when you are"));
    add("response_difficulty_changed.bin", SyncResponses::difficulty(2));
    add("response_move_to_game_screen.bin", SyncResponses::move_to_game({ana, bo, cy}, 2));
    add("response_game_over.bin", SyncResponses::game_over(1250));
    add("response_error.bin",
        SyncResponses::error(flatsync::SYNC_MESSAGE_TYPE_REQUEST_JOIN_ROOM, flatsync::Validator_GAME_ROOM_EXISTS));
    return target;
}

} // namespace fuzz_seeds
