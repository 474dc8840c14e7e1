#include "room_messages.hpp"

#include "sync/sync_events/sync_message_reader.hpp"
#include "sync/sync_events/sync_requests.hpp"

#include <flatbuffers/flatbuffers.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace room_messages {

std::string KeyNames::name(std::string_view key) {
    const auto found = names.find(key);
    if (found != names.end()) {
        return found->second;
    }
    const std::string name = "K" + std::to_string(names.size() + 1);
    names.emplace(std::string(key), name);
    keys.emplace(name, std::string(key));
    return name;
}

std::string KeyNames::key(const std::string& name) const {
    const auto found = keys.find(name);
    return found == keys.end() ? name : found->second;
}

namespace {

std::string bytes_of(const sync_events::SyncEvent& request) {
    flatbuffers::FlatBufferBuilder builder;
    return std::string(request.serialise(builder));
}

template <typename Player>
std::string player_text(const Player* player) {
    if (player == nullptr) {
        return "-";
    }
    std::ostringstream out;
    out << player->player_id() << " " << sync_events::read_string_or_empty(player->username());
    if (player->is_lobby_owner()) {
        out << " owner";
    }
    if (player->character_id() != 0) {
        out << " char=" << player->character_id();
    }
    return out.str();
}

std::string lobby_player_text(const flatsync::LobbyPlayer* player) {
    std::string text = player_text(player);
    if (player != nullptr && player->is_ready()) {
        text += " ready";
    }
    return text;
}

std::string_view short_name(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix ? name.substr(prefix.size()) : name;
}

} // namespace

std::string authenticate(const std::string& username, int level) {
    return bytes_of(sync_events::AuthenticationRequest(username, level));
}

std::string join_new_room() {
    const std::string none;
    return bytes_of(sync_events::JoinGameRoomRequest(true, none));
}

std::string join_room(const std::string& key) { return bytes_of(sync_events::JoinGameRoomRequest(false, key)); }

std::string description(int64_t peer, int64_t ice_request_id, const std::string& sdp, bool success) {
    return bytes_of(sync_events::IceSDPRequest(success, sdp, peer, ice_request_id));
}

std::string connection_status(int64_t peer, bool connected, int64_t ice_request_id) {
    return bytes_of(sync_events::IceConnectionStatus(peer, connected, ice_request_id));
}

std::string leave_room() { return bytes_of(sync_events::LeaveGameRoomRequest()); }
std::string chat(const std::string& text) { return bytes_of(sync_events::ChatMessageRequest(text)); }
std::string difficulty(int value) { return bytes_of(sync_events::GameDifficultyChangedRequest(value)); }
std::string start_game() { return bytes_of(sync_events::StartGameRequest()); }
std::string game_over(int score) { return bytes_of(sync_events::GameOverRequest(score)); }
std::string play_again() { return bytes_of(sync_events::PlayAgainRequest()); }

std::string player_change(int64_t target, int change, bool ready, int character) {
    flatbuffers::FlatBufferBuilder builder;
    const auto name = builder.CreateString("someone");
    const auto player = flatsync::CreateLobbyPlayer(builder, target, name, 1, false, character, ready);
    const auto request = flatsync::CreateGameRoomPlayerChangeRequest(
        builder, player, static_cast<flatsync::GameRoomPlayerRequestChange>(change));
    builder.Finish(flatsync::CreateSyncMessage(builder, flatsync::SYNC_MESSAGE_TYPE_REQUEST_GAME_ROOM_PLAYER_CHANGE,
                                               request.Union()));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

std::string describe(std::string_view message, KeyNames& keys) {
    std::vector<uint64_t> aligned((message.size() + 7) / 8);
    if (!message.empty()) {
        std::memcpy(aligned.data(), message.data(), message.size());
    }
    const flatsync::SyncMessage* root =
        sync_events::verify_sync_message(reinterpret_cast<const uint8_t*>(aligned.data()), message.size());
    if (root == nullptr) {
        return "INVALID";
    }
    std::ostringstream out;
    using namespace sync_events;
    if (const auto* m = message_member<flatsync::WelcomeResponse>(*root)) {
        out << "WELCOME " << read_string_or_empty(m->version());
    } else if (const auto* m = message_member<flatsync::AuthenticatePlayerResponse>(*root)) {
        out << "AUTH " << m->player_id();
    } else if (const auto* m = message_member<flatsync::GameRoomSnapshotResponse>(*root)) {
        out << "SNAPSHOT " << keys.name(read_string_or_empty(m->game_room_key())) << " diff=" << m->difficulty();
        if (m->is_lobby_owner()) {
            out << " owner";
        }
        if (m->joined()) {
            out << " joined";
        }
        out << " [";
        for (uint32_t i = 0; i < m->player_count() && i < read_length(m->players()); ++i) {
            out << (i == 0 ? "" : ", ") << lobby_player_text(m->players()->Get(i));
        }
        out << "]";
    } else if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(*root)) {
        out << "CREATE_ICE ice=" << m->ice_request_id() << " [";
        for (uint32_t i = 0; i < read_length(m->player_ids()); ++i) {
            out << (i == 0 ? "" : ", ") << m->player_ids()->Get(i);
        }
        out << "]";
    } else if (const auto* m = message_member<flatsync::PlayerIsAboutToJoinResponse>(*root)) {
        out << "ABOUT_TO_JOIN ice=" << m->ice_request_id() << " " << lobby_player_text(m->player());
    } else if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(*root)) {
        out << "CONNECT_ICE ice=" << m->ice_request_id() << " [";
        for (uint32_t i = 0; i < read_length(m->streams()); ++i) {
            const auto* stream = m->streams()->Get(i);
            out << (i == 0 ? "" : ", ") << stream->player_id() << ":" << read_string_or_empty(stream->sdp());
        }
        out << "]";
    } else if (const auto* m = message_member<flatsync::IcePlayerFailedToJoinGameRoomResponse>(*root)) {
        out << "ICE_FAIL " << keys.name(read_string_or_empty(m->game_room_key()))
            << " player=" << read_player_id(m->player()) << " cause=" << read_player_id(m->caused_by());
    } else if (const auto* m = message_member<flatsync::GameRoomPlayerStateChangedResponse>(*root)) {
        out << "STATE " << short_name(enum_name(m->state()), "GameRoomPlayerState_") << " "
            << lobby_player_text(m->player());
    } else if (const auto* m = message_member<flatsync::ChatMessageResponse>(*root)) {
        out << "CHAT " << m->player_id() << ": " << read_string_or_empty(m->message());
    } else if (const auto* m = message_member<flatsync::DifficultyChangedResponse>(*root)) {
        out << "DIFFICULTY " << m->difficulty();
    } else if (const auto* m = message_member<flatsync::MoveToGameScreenResponse>(*root)) {
        out << "MOVE diff=" << m->difficulty() << " [";
        for (uint32_t i = 0; i < read_length(m->players()); ++i) {
            const auto* player = m->players()->Get(i);
            out << (i == 0 ? "" : ", ") << player_text(player) << " spawn=" << player->spawn_index();
        }
        out << "]";
    } else if (const auto* m = message_member<flatsync::GameOverResponse>(*root)) {
        out << "GAME_OVER " << m->score();
    } else if (const auto* m = message_member<flatsync::ResponseError>(*root)) {
        out << "ERROR " << short_name(enum_name(read_request_type(*m)), "SYNC_MESSAGE_TYPE_") << " "
            << short_name(enum_name(m->validator()), "Validator_");
    } else {
        out << "KIND " << static_cast<int>(root->message_type());
    }
    return out.str();
}

} // namespace room_messages
