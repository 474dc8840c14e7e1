#include "room_messages.hpp"
#include "tls_room_client.hpp"
#include "upgrade_with_body.hpp"

#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "sync_server/room_service.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;
using room_server_test::UpgradeWithBody;

namespace {

constexpr auto WAIT = 30s;

std::string program() {
    const char* binary_dir = std::getenv("BRONDAVEL_BINARY_DIR");
    return std::string(binary_dir != nullptr ? binary_dir : ".") + "/tools/sync_server/sync_server";
}

// The program, serving with a certificate it makes itself (written to a
// folder of its own) and `arguments` besides. `shell`, when given, is a
// command that the shell starting it runs first (a ulimit, which then holds in
// the program's own process only).
class RunningProgram {
public:
    explicit RunningProgram(const std::string& folder, const std::vector<std::string>& arguments = {},
                            const std::string& shell = "")
        : directory(folder),
          certificate(directory.path() / "server.pem"),
          server("server", shell.empty() ? program() : "/bin/sh", command(arguments, shell)) {}

    // Waits for the ready line, then has this process's clients trust the
    // program's certificate; false when the line did not come.
    bool wait_ready() {
        const auto line = server.wait_for_line("listening on 127.0.0.1:", WAIT);
        if (!line) {
            return false;
        }
        listening = static_cast<uint16_t>(std::stoul(line->substr(line->rfind(':') + 1)));
        ::setenv("SSL_CERT_FILE", certificate.c_str(), 1);
        return true;
    }

    uint16_t port() const { return listening; }
    const std::filesystem::path& certificate_file() const { return certificate; }
    const brondavel_test::PeerProcess& process() const { return server; }
    bool logged(const std::string& text) const {
        const auto lines = server.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // Ends it with SIGTERM; its exit code.
    int terminate() {
        ::kill(server.pid(), SIGTERM);
        return server.wait_exit(WAIT);
    }

private:
    std::vector<std::string> command(const std::vector<std::string>& arguments, const std::string& shell) const {
        std::vector<std::string> words;
        if (!shell.empty()) {
            words = {"-c", shell + " && exec \"$0\" \"$@\"", program()};
        }
        words.insert(words.end(), {"--port", "0", "--cert-out", certificate.string()});
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    const brondavel_test::TempDir directory;
    const std::filesystem::path certificate;
    brondavel_test::PeerProcess server;
    uint16_t listening = 0;
};

// Plain TCP connections to the server at `port` that never begin TLS.
std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle_connections(boost::asio::io_context& io_context,
                                                                            uint16_t port, size_t count) {
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> sockets;
    for (size_t i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io_context));
        sockets.back()->connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }
    return sockets;
}

// The resident memory of a process, in KiB (0 when it cannot be read).
size_t resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoul(line.substr(6));
        }
    }
    return 0;
}

// A player logs in to the program as its `player`th and gets a room of its
// own; the welcome carries the program's `version`.
void expect_served(const RunningProgram& server, int player = 1,
                   const std::string& version = sync_server::RoomServiceOptions().version) {
    room_messages::KeyNames keys;
    TlsRoomClient client(server.port());
    ASSERT_TRUE(client.wait_for_count(1, WAIT)) << server.process().output();
    EXPECT_EQ(room_messages::describe(client.messages()[0], keys), "WELCOME " + version);
    client.send(room_messages::authenticate("ann"));
    client.send(room_messages::join_new_room());
    ASSERT_TRUE(client.wait_for_count(3, WAIT)) << server.process().output();
    const std::string id = std::to_string(player);
    EXPECT_EQ(room_messages::describe(client.messages()[1], keys), "AUTH " + id);
    EXPECT_EQ(room_messages::describe(client.messages()[2], keys),
              "SNAPSHOT K1 diff=1 owner joined [" + id + " ann owner]");
    client.stop();
}

// The program with a certificate it makes itself: it says where it listens,
// its certificate (written by --cert-out) is all a client needs to trust, and
// it serves the room protocol with the version and room size it was given.
TEST(SyncServerProgramTest, ServesRoomsWithItsOwnCertificate) {
    spdlog::set_level(spdlog::level::err);
    RunningProgram server("sync-server-program",
                          {"--version", "1.2.3", "--room-size", "2", "--max-pending-logins", "2"});
    ASSERT_TRUE(server.wait_ready()) << server.process().output();
    ASSERT_TRUE(std::filesystem::exists(server.certificate_file()));
    expect_served(server, 1, "1.2.3");
    EXPECT_EQ(server.terminate(), 0);
}

// Under a limit of 64 descriptors, 100 plain TCP connections that never
// begin TLS make an accept fail for want of descriptors. The server goes on
// accepting: once the flood is closed, a player connects over TLS, logs in
// and is served.
TEST(SyncServerProgramTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
    // That build also runs UndefinedBehaviorSanitizer, whose check of an
    // object's dynamic type opens a pipe when its cache misses: in a process
    // out of descriptors it reports a valid object as invalid and aborts.
    GTEST_SKIP() << "the sanitizer's type checks need descriptors of their own";
#endif
    spdlog::set_level(spdlog::level::err);
    RunningProgram server("sync-server-descriptors", {}, "ulimit -n 64");
    ASSERT_TRUE(server.wait_ready()) << server.process().output();

    boost::asio::io_context io_context;
    auto flood = idle_connections(io_context, server.port(), 100);
    ASSERT_TRUE(server.process().wait_until(
        [](const std::vector<std::string>& lines) {
            return std::any_of(lines.begin(), lines.end(), [](const std::string& text) {
                return text.find("accept failed: Too many open files") != std::string::npos;
            });
        },
        WAIT))
        << server.process().output();
    flood.clear();
    expect_served(server);
    EXPECT_EQ(server.terminate(), 0);
}

// Started with a soft limit of 64 descriptors (a hard one far above), the
// server raises its soft limit to the hard one and says so: 100 idle TCP
// connections held open leave room for a player, who logs in while they stay.
TEST(SyncServerProgramTest, RaisesItsDescriptorLimitToTheHardLimit) {
    constexpr size_t IDLE = 100;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 4 * IDLE) {
        GTEST_SKIP() << "the hard descriptor limit here is " << limit.rlim_max;
    }
    spdlog::set_level(spdlog::level::err);
    RunningProgram server("sync-server-descriptor-limit", {}, "ulimit -S -n 64");
    ASSERT_TRUE(server.wait_ready()) << server.process().output();
    EXPECT_TRUE(server.logged("Descriptor limit raised from 64 to its hard limit " + std::to_string(limit.rlim_max)))
        << server.process().output();

    boost::asio::io_context io_context;
    const auto idle = idle_connections(io_context, server.port(), IDLE);
    expect_served(server);
    EXPECT_EQ(server.terminate(), 0);
}

// An upgrade request carries no body; the server read the one a request
// announced and kept it with the connection (500 connections with a body of
// 1,000,000 bytes each took it from 81 to 555 MiB). Clients that send such a
// body whatever the server says are refused at the header, and the server's
// memory grows by a small part of what they sent. A player logs in as ever.
TEST(SyncServerProgramTest, UpgradeRequestsWithBodiesAreRefusedBeforeTheBodyCostsMemory) {
    constexpr size_t CONNECTIONS = 100;
    constexpr size_t BODY = 1'000'000;
    spdlog::set_level(spdlog::level::err);
    // (In the asan build, AddressSanitizer's quarantine would keep every
    // block the server freed resident: it is turned off for the program, so
    // that the figure is the server's own.)
    RunningProgram server("sync-server-upgrade-body", {"--quiet"},
                          "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0\"");
    ASSERT_TRUE(server.wait_ready()) << server.process().output();
    // One player first, so that what every TLS connection sets up once is
    // in the figure before.
    expect_served(server);
    const size_t before = resident_kib(server.process().pid());
    ASSERT_GT(before, 0u);

    std::vector<std::unique_ptr<UpgradeWithBody>> upgrades;
    for (size_t i = 0; i < CONNECTIONS; ++i) {
        upgrades.push_back(
            std::make_unique<UpgradeWithBody>(server.port(), "Content-Length: " + std::to_string(BODY) + "\r\n", BODY));
        EXPECT_EQ(upgrades.back()->answer(WAIT), "HTTP/1.1 400 Bad Request") << i;
    }
    const size_t after = resident_kib(server.process().pid());
    const size_t grown = after > before ? after - before : 0;
    // A header's worth a connection and what the allocator keeps; the bodies
    // came to 100 MB.
    EXPECT_LT(grown, 16 * 1024u) << "KiB";
    upgrades.clear();
    expect_served(server, 2);
    EXPECT_EQ(server.terminate(), 0);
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
