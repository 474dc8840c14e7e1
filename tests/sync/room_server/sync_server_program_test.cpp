#include "room_messages.hpp"
#include "tls_room_client.hpp"

#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;

namespace {

constexpr auto WAIT = 30s;

std::string program() {
    const char* binary_dir = std::getenv("BRONDAVEL_BINARY_DIR");
    return std::string(binary_dir != nullptr ? binary_dir : ".") + "/tools/sync_server/sync_server";
}

// The program with a certificate it makes itself: it says where it listens,
// its certificate (written by --cert-out) is all a client needs to trust, and
// it serves the room protocol with the version and room size it was given.
TEST(SyncServerProgramTest, ServesRoomsWithItsOwnCertificate) {
    spdlog::set_level(spdlog::level::err);
    const brondavel_test::TempDir directory("sync-server-program");
    const std::filesystem::path certificate = directory.path() / "server.pem";
    brondavel_test::PeerProcess server(
        "server", program(),
        {"--port", "0", "--cert-out", certificate.string(), "--version", "1.2.3", "--room-size", "2"});
    const auto line = server.wait_for_line("listening on 127.0.0.1:", WAIT);
    ASSERT_TRUE(line) << server.output();
    const auto port = static_cast<uint16_t>(std::stoul(line->substr(line->rfind(':') + 1)));
    ASSERT_TRUE(std::filesystem::exists(certificate));
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);

    room_messages::KeyNames keys;
    TlsRoomClient client(port);
    ASSERT_TRUE(client.wait_for_count(1, WAIT));
    EXPECT_EQ(room_messages::describe(client.messages()[0], keys), "WELCOME 1.2.3");
    client.send(room_messages::authenticate("ann"));
    client.send(room_messages::join_new_room());
    ASSERT_TRUE(client.wait_for_count(3, WAIT));
    EXPECT_EQ(room_messages::describe(client.messages()[1], keys), "AUTH 1");
    EXPECT_EQ(room_messages::describe(client.messages()[2], keys), "SNAPSHOT K1 diff=1 owner joined [1 ann owner]");
    client.stop();

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.wait_exit(WAIT), 0);
}

TEST(SyncServerProgramTest, RefusesIncompleteArguments) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--cert", "only.pem"}, {"--room-size", "0"}, {"--port", "70000"}, {"--fault", "close"}}) {
        brondavel_test::PeerProcess server("server", program(), arguments);
        EXPECT_EQ(server.wait_exit(WAIT), 2) << arguments.front();
    }
}

} // namespace
