#include "local_room_server.hpp"

#include "sync_server/room_handler.hpp"

#include <fstream>

namespace lobby_test {

namespace {

sync_server::ServerOptions server_options(const sync_server::TestCertificates& certificates) {
    sync_server::ServerOptions options;
    options.certificate_chain_file = certificates.localhost;
    options.private_key_file = certificates.localhost_key;
    return options;
}

} // namespace

LocalRoomServer::LocalRoomServer(const sync_server::TestCertificates& certificates)
    : server(std::make_unique<sync_server::Server>(
          server_options(certificates),
          std::make_shared<sync_server::RoomHandler>(sync_server::RoomServiceOptions{}))) {}

GameDebugConfig LocalRoomServer::debug_config(const std::filesystem::path& directory) const {
    const auto file = directory / "debug.info";
    std::ofstream(file) << "enabled true\ngame\n{\n sync_server\n {\n  host localhost\n  port " << server->port()
                        << "\n }\n}\n";
    return GameDebugConfig(file.string());
}

} // namespace lobby_test
