#include "room_messages.hpp"
#include "tls_room_client.hpp"

#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;

namespace {

constexpr auto WAIT = 30s;

std::string program() {
    const char* binary_dir = std::getenv("BRONDAVEL_BINARY_DIR");
    return std::string(binary_dir != nullptr ? binary_dir : ".") + "/tools/sync_server/sync_server";
}

// The port of a program's ready line.
uint16_t listening_port(const std::string& line) {
    return static_cast<uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
}

// The program with a certificate it makes itself: it says where it listens,
// its certificate (written by --cert-out) is all a client needs to trust, and
// it serves the room protocol with the version and room size it was given.
TEST(SyncServerProgramTest, ServesRoomsWithItsOwnCertificate) {
    spdlog::set_level(spdlog::level::err);
    const brondavel_test::TempDir directory("sync-server-program");
    const std::filesystem::path certificate = directory.path() / "server.pem";
    brondavel_test::PeerProcess server("server", program(),
                                       {"--port", "0", "--cert-out", certificate.string(), "--version", "1.2.3",
                                        "--room-size", "2", "--max-pending-logins", "2"});
    const auto line = server.wait_for_line("listening on 127.0.0.1:", WAIT);
    ASSERT_TRUE(line) << server.output();
    const uint16_t port = listening_port(*line);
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

// Under a limit of 64 descriptors, 100 plain TCP connections that never
// begin TLS make an accept fail for want of descriptors. The server goes on
// accepting: once the flood is closed, a player connects over TLS, logs in
// and is served. (The limit is lowered in the program's own process only, by
// the shell that starts it.)
TEST(SyncServerProgramTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
    // That build also runs UndefinedBehaviorSanitizer, whose check of an
    // object's dynamic type opens a pipe when its cache misses: in a process
    // out of descriptors it reports a valid object as invalid and aborts.
    GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
#endif
    constexpr size_t FLOOD = 100;
    spdlog::set_level(spdlog::level::err);
    const brondavel_test::TempDir directory("sync-server-descriptors");
    const std::filesystem::path certificate = directory.path() / "server.pem";
    brondavel_test::PeerProcess server(
        "server", "/bin/sh",
        {"-c", "ulimit -n 64 && exec \"$0\" \"$@\"", program(), "--port", "0", "--cert-out", certificate.string()});
    const auto line = server.wait_for_line("listening on 127.0.0.1:", WAIT);
    ASSERT_TRUE(line) << server.output();
    const uint16_t port = listening_port(*line);
    ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);

    boost::asio::io_context io_context;
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> flood;
    for (size_t i = 0; i < FLOOD; ++i) {
        flood.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io_context));
        flood.back()->connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    ASSERT_TRUE(server.wait_until(
        [](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(), [](const std::string& text) {
                return text.find("accept failed: Too many open files") != std::string::npos;
            });
        },
        WAIT))
        << server.output();
    flood.clear();

    room_messages::KeyNames keys;
    TlsRoomClient client(port);
    ASSERT_TRUE(client.wait_for_count(1, WAIT)) << server.output();
    client.send(room_messages::authenticate("ann"));
    client.send(room_messages::join_new_room());
    ASSERT_TRUE(client.wait_for_count(3, WAIT)) << server.output();
    EXPECT_EQ(room_messages::describe(client.messages()[1], keys), "AUTH 1");
    EXPECT_EQ(room_messages::describe(client.messages()[2], keys), "SNAPSHOT K1 diff=1 owner joined [1 ann owner]");
    client.stop();

    ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
    EXPECT_EQ(server.wait_exit(WAIT), 0);
}

TEST(SyncServerProgramTest, RefusesIncompleteArguments) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--cert", "only.pem"},
                                               {"--room-size", "0"},
                                               {"--port", "70000"},
                                               {"--fault", "close"},
                                               {"--max-pending-logins", "some"}}) {
        brondavel_test::PeerProcess server("server", program(), arguments);
        EXPECT_EQ(server.wait_exit(WAIT), 2) << arguments.front();
    }
}

} // namespace
