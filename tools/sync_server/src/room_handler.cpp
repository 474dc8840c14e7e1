/*
 * Bridges connections to a RoomService. It records each opened connection by id, forwards opens,
 * messages, closes and ticks with the current time, and acts as the service's outbox. Sends,
 * closes and login notices go to the connection with the given id and are dropped when no
 * connection has it.
 */
#include "sync_server/room_handler.hpp"

namespace sync_server {

RoomHandler::RoomHandler(RoomServiceOptions options) : service(std::move(options), *this) {}

void RoomHandler::on_open(const std::shared_ptr<Connection>& connection) {
    connections[connection->id()] = connection;
    // Refreshed after every insert and erase, so it always equals the map's size.
    open_connections = connections.size();
    service.connected(connection->id(), RoomService::Clock::now());
}

void RoomHandler::on_message(const std::shared_ptr<Connection>& connection, std::string_view message) {
    service.received(connection->id(), message, RoomService::Clock::now());
}

void RoomHandler::on_close(const std::shared_ptr<Connection>& connection) {
    // A connection that ended before it opened was never announced.
    if (connections.erase(connection->id()) == 0) {
        return;
    }
    open_connections = connections.size();
    service.disconnected(connection->id(), RoomService::Clock::now());
}

void RoomHandler::on_tick() { service.tick(RoomService::Clock::now()); }

// An id whose connection has already closed is skipped silently; the service is not told.
void RoomHandler::send(ClientId client, std::string message) {
    const auto found = connections.find(client);
    if (found != connections.end()) {
        found->second->send(std::move(message));
    }
}

void RoomHandler::close(ClientId client) {
    const auto found = connections.find(client);
    if (found != connections.end()) {
        found->second->close();
    }
}

void RoomHandler::logged_in(ClientId client) {
    const auto found = connections.find(client);
    if (found != connections.end()) {
        found->second->logged_in();
    }
}

} // namespace sync_server
