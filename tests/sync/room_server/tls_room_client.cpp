#include "tls_room_client.hpp"

namespace room_server_test {

TlsRoomClient::TlsRoomClient(uint16_t port, Responder responder) : responder(std::move(responder)) {
    WebsocketClient::Options options;
    options.host = "localhost";
    options.port = std::to_string(port);
    options.target = "/";
    options.on_connected = [] {};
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

void TlsRoomClient::on_message(std::string_view bytes) {
    {
        std::lock_guard lock(mutex);
        received.emplace_back(bytes);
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
    return changed.wait_for(lock, ceiling, [&] { return done(received); });
}

bool TlsRoomClient::wait_for_count(size_t count, std::chrono::milliseconds ceiling) const {
    return wait_until([count](const std::vector<std::string>& all) { return all.size() >= count; }, ceiling);
}

} // namespace room_server_test
