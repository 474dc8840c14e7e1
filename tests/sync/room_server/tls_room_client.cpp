#include "tls_room_client.hpp"

#include "room_messages.hpp"
#include "verified_message.hpp"

#include "sync/sync_events/sync_message_reader.hpp"

namespace room_server_test {

TlsRoomClient::TlsRoomClient(uint16_t port, Responder responder) : responder(std::move(responder)) {
    WebsocketClient::Options options;
    options.host = "localhost";
    options.port = std::to_string(port);
    options.target = "/";
    options.on_connected = [this] {
        {
            std::lock_guard lock(mutex);
            connected = true;
        }
        changed.notify_all();
    };
    options.on_message = [this](std::string_view bytes) { on_message(bytes); };
    options.on_error = [](const std::string_view&) {};
    options.on_disconnected = [this] {
        {
            std::lock_guard lock(mutex);
            disconnected = true;
        }
        changed.notify_all();
    };
    client = std::make_shared<SSLWebsocketClient>(options);
    client->start();
}

TlsRoomClient::~TlsRoomClient() { stop(); }

std::vector<std::string> TlsRoomClient::link_at_once(std::string_view bytes) {
    const VerifiedMessage message(bytes);
    std::vector<std::string> replies;
    if (message.root == nullptr) {
        return replies;
    }
    using namespace sync_events;
    if (const auto* m = message_member<flatsync::CreateICEStreamsResponse>(*message.root)) {
        for (uint32_t i = 0; i < read_length(m->player_ids()); ++i) {
            replies.push_back(
                room_messages::description(m->player_ids()->Get(i), m->ice_request_id(), "a=ice-ufrag:x"));
        }
    } else if (const auto* m = message_member<flatsync::PlayerIsAboutToJoinResponse>(*message.root)) {
        replies.push_back(
            room_messages::description(read_player_id(m->player()), m->ice_request_id(), "a=ice-ufrag:y"));
    } else if (const auto* m = message_member<flatsync::IceConnectPlayersResponse>(*message.root)) {
        for (uint32_t i = 0; i < read_length(m->streams()); ++i) {
            replies.push_back(
                room_messages::connection_status(read_player_id(m->streams()->Get(i)), true, m->ice_request_id()));
        }
    }
    return replies;
}

void TlsRoomClient::on_message(std::string_view bytes) {
    const VerifiedMessage message(bytes);
    {
        std::lock_guard lock(mutex);
        received.emplace_back(bytes);
        if (message.root != nullptr) {
            ++kinds[message.root->message_type()];
        }
    }
    changed.notify_all();
    if (responder) {
        for (const std::string& reply : responder(bytes)) {
            client->send(reply);
        }
    }
}

void TlsRoomClient::send(const std::string& message) { client->send(message); }

void TlsRoomClient::stop() {
    if (client) {
        client->blocking_stop();
    }
}

std::vector<std::string> TlsRoomClient::messages() const {
    std::lock_guard lock(mutex);
    return received;
}

size_t TlsRoomClient::message_count() const {
    std::lock_guard lock(mutex);
    return received.size();
}

bool TlsRoomClient::closed() const {
    std::lock_guard lock(mutex);
    return disconnected;
}

bool TlsRoomClient::wait_until(const std::function<bool(const std::vector<std::string>&)>& done,
                               std::chrono::milliseconds ceiling) const {
    std::unique_lock lock(mutex);
    // A closed connection gets nothing more: no use waiting on.
    changed.wait_for(lock, ceiling, [&] { return disconnected || done(received); });
    return done(received);
}

bool TlsRoomClient::wait_for_count(size_t count, std::chrono::milliseconds ceiling) const {
    return wait_until([count](const std::vector<std::string>& all) { return all.size() >= count; }, ceiling);
}

bool TlsRoomClient::wait_connected(std::chrono::milliseconds ceiling) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, ceiling, [&] { return connected; });
}

bool TlsRoomClient::wait_closed(std::chrono::milliseconds ceiling) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, ceiling, [&] { return disconnected; });
}

size_t TlsRoomClient::count_of(flatsync::SYNC_MESSAGE_TYPE kind) const {
    std::lock_guard lock(mutex);
    return kinds[kind];
}

bool TlsRoomClient::wait_for_kind(flatsync::SYNC_MESSAGE_TYPE kind, size_t count,
                                  std::chrono::milliseconds ceiling) const {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, ceiling, [&] { return disconnected || kinds[kind] >= count; });
    return kinds[kind] >= count;
}

} // namespace room_server_test
