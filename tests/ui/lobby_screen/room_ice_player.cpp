#include "room_ice_player.hpp"

#include "room_messages.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "verified_message.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace lobby_test {

RoomIcePlayer::RoomIcePlayer(uint16_t port, std::optional<ICEOptions::TurnServer> relay)
    : on_gathering([this](int64_t player, int64_t stream, bool success) {
          push({true, player, stream, success, ICEConnectionState::CONNECTING});
      }),
      on_state([this](int64_t player, int64_t stream, ICEConnectionState state) {
          push({false, player, stream, false, state});
      }),
      on_message([](int64_t, int64_t, const std::string_view&) {}),
      relay(std::move(relay)) {
    JuiceAgentSettings settings;
    settings.local_addresses = {"127.0.0.1"};
    ice = std::make_unique<JuiceManager>(on_gathering, on_state, on_message, std::move(settings));
    ice->static_init();
    client = std::make_unique<room_server_test::TlsRoomClient>(port);
}

bool RoomIcePlayer::authenticate(const std::string& name, std::chrono::milliseconds ceiling) {
    if (!client->wait_connected(ceiling)) {
        return false;
    }
    client->send(room_messages::authenticate(name));
    return true;
}

ICEOptions RoomIcePlayer::stream_options(int64_t stream_id, int64_t player_id) const {
    ICEOptions options{};
    options.stream_id = stream_id;
    options.player_id = player_id;
    if (relay) {
        options.turn_servers = {*relay};
        options.relay_only = true;
    }
    return options;
}

void RoomIcePlayer::join(const std::string& key) { client->send(room_messages::join_room(key)); }

void RoomIcePlayer::leave() {
    own_room = false;
    client->send(room_messages::leave_room());
}

bool RoomIcePlayer::drive() {
    const bool ok = act_on_messages();
    act_on_events();
    return ok;
}

bool RoomIcePlayer::act_on_messages() {
    bool ok = true;
    const std::vector<std::string> messages = client->messages();
    for (; seen < messages.size(); ++seen) {
        const room_server_test::VerifiedMessage message(messages[seen]);
        if (message.root == nullptr) {
            continue;
        }
        using namespace sync_events;
        if (const auto* m = message_member<flatsync::AuthenticatePlayerResponse>(*message.root)) {
            player_id = m->player_id();
        } else if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(*message.root)) {
            // A room met anew: the links of the last one are gone.
            ice->stop();
            for (uint32_t i = 0; i < read_length(m->player_ids()); ++i) {
                ok = ice->create_stream(stream_options(m->ice_request_id(), m->player_ids()->Get(i))) && ok;
            }
        } else if (const auto* m = message_member<flatsync::PlayerIsAboutToJoinResponse>(*message.root)) {
            ok = ice->create_stream(stream_options(m->ice_request_id(), read_player_id(m->player()))) && ok;
        } else if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(*message.root)) {
            for (uint32_t i = 0; i < read_length(m->streams()); ++i) {
                const flatsync::IceStream* stream = m->streams()->Get(i);
                const std::string sdp(read_string_or_empty(stream->sdp()));
                ok = ice->connect_ice_player(stream->player_id(), sdp.c_str()) && ok;
            }
        } else if (const auto* m = message_member<flatsync::GameRoomPlayerStateChangedResponse>(*message.root)) {
            if (m->state() == flatsync::GameRoomPlayerState_PlayerJoined) {
                joined_ids.insert(read_player_id(m->player()));
            }
        } else if (const auto* m = message_member<flatsync::GameRoomSnapshotResponse>(*message.root)) {
            own_room = m->joined() && m->player_count() == 1;
        }
    }
    return ok;
}

void RoomIcePlayer::act_on_events() {
    for (;;) {
        Event event;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (events.empty()) {
                return;
            }
            event = events.front();
            events.pop_front();
        }
        if (event.gathering) {
            const auto sdp = ice->get_ice_sdp_string(event.player_id);
            client->send(room_messages::description(event.player_id, event.stream_id, sdp.value_or(""),
                                                    event.success && sdp.has_value()));
        } else if (event.state != ICEConnectionState::CONNECTING) {
            client->send(room_messages::connection_status(event.player_id, event.state == ICEConnectionState::CONNECTED,
                                                          event.stream_id));
        }
    }
}

void RoomIcePlayer::push(const Event& event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(event);
}

} // namespace lobby_test
