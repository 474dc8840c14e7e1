#include "room_messages.hpp"
#include "pinging_client.hpp"
#include "room_scenarios.hpp"
#include "stalled_client.hpp"
#include "tls_room_client.hpp"
#include "upgrade_with_body.hpp"
#include "verified_message.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync_server/room_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

using namespace room_messages;
using namespace std::chrono_literals;
using room_server_test::TlsRoomClient;
using room_server_test::VerifiedMessage;

namespace {

constexpr auto WAIT = 60s;

class RoomServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory = new brondavel_test::TempDir("room-server-test");
        certificates = sync_server::make_test_certificates(directory->path());
        // The clients trust the test CA as a default root, before any thread exists.
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
        // Hundreds of clients start and stop: only their errors are of interest here.
        spdlog::set_level(spdlog::level::err);
    }
    static void TearDownTestSuite() {
        delete directory;
        directory = nullptr;
    }

    // The server's options with the test certificate and nothing else set.
    static sync_server::ServerOptions tls_options() {
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        return options;
    }

    // The server's options as the program sets them (but for its ticks).
    static sync_server::ServerOptions program_options() {
        sync_server::ServerOptions options = tls_options();
        options.max_message_size = 64 * 1024;
        return options;
    }

    // The room server with these options.
    void serve(sync_server::RoomServiceOptions rooms, const sync_server::ServerOptions& options = program_options()) {
        handler = std::make_shared<sync_server::RoomHandler>(std::move(rooms));
        server = std::make_unique<sync_server::Server>(options, handler);
    }

    // Frames the server has taken from its clients, whatever became of them.
    uint64_t frames_handled() const {
        const auto stats = handler->stats();
        return stats.requests + stats.malformed + stats.ignored;
    }

    bool wait_for_frames(uint64_t count) const {
        const auto ceiling = std::chrono::steady_clock::now() + WAIT;
        while (frames_handled() < count) {
            if (std::chrono::steady_clock::now() > ceiling) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    bool wait_for_connections(size_t count, std::chrono::milliseconds within = WAIT) const {
        const auto ceiling = std::chrono::steady_clock::now() + within;
        while (handler->connection_count() != count) {
            if (std::chrono::steady_clock::now() > ceiling) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static inline brondavel_test::TempDir* directory = nullptr;
    static inline sync_server::TestCertificates certificates;

    std::shared_ptr<sync_server::RoomHandler> handler;
    std::unique_ptr<sync_server::Server> server;
};

class RoomServerScenarioTest : public RoomServerTest, public ::testing::WithParamInterface<Scenario> {};

// The scenarios of the room logic, each client a TLS connection of the
// game's client class. Each step waits until the server has taken the frame,
// then compares what every client got with the table.
TEST_P(RoomServerScenarioTest, AnswersAsTheClientExpects) {
    const Scenario& scenario = GetParam();
    if (scenario.timed()) {
        GTEST_SKIP() << "time-outs are driven by the room logic's own tests";
    }
    sync_server::RoomServiceOptions options;
    options.room_size = scenario.room_size;
    serve(options);
    KeyNames keys;
    std::map<ClientId, std::unique_ptr<TlsRoomClient>> clients;
    std::map<ClientId, size_t> seen;
    uint64_t frames = 0;
    size_t index = 0;
    for (const Step& step : scenario.steps) {
        switch (step.op) {
        case Step::Op::CONNECT:
            clients[step.client] = std::make_unique<TlsRoomClient>(server->port());
            break;
        case Step::Op::SEND:
            clients.at(step.client)->send(step.request(keys));
            ASSERT_TRUE(wait_for_frames(++frames)) << "step " << index;
            break;
        case Step::Op::DROP: {
            const size_t before = handler->connection_count();
            clients.at(step.client)->stop();
            ASSERT_TRUE(wait_for_connections(before - 1)) << "step " << index;
            break;
        }
        case Step::Op::WAIT:
            break;
        }
        // In the order of the table, so that room keys get the same names.
        std::vector<std::string> got;
        for (const std::string& line : step.expected) {
            const ClientId client = std::stoull(line.substr(1, line.find(' ') - 1));
            TlsRoomClient& connection = *clients.at(client);
            ASSERT_TRUE(connection.wait_for_count(seen[client] + 1, WAIT)) << "step " << index << ": " << line;
            got.push_back("c" + std::to_string(client) + " " + describe(connection.messages()[seen[client]++], keys));
        }
        EXPECT_EQ(got, step.expected) << "step " << index;
        ++index;
    }
    // Nothing beyond the table.
    for (const auto& [client, connection] : clients) {
        EXPECT_EQ(connection->message_count(), seen[client]) << "c" << client;
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, RoomServerScenarioTest, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

template <typename Member>
size_t count_of(const std::vector<std::string>& messages) {
    size_t count = 0;
    for (const std::string& bytes : messages) {
        const VerifiedMessage message(bytes);
        count += message.root != nullptr && sync_events::message_member<Member>(*message.root) != nullptr ? 1 : 0;
    }
    return count;
}

// The players a client knows in its room: those of its last joined
// snapshot and every join announced after it.
size_t members_known(const std::vector<std::string>& messages) {
    std::set<int64_t> members;
    for (const std::string& bytes : messages) {
        const VerifiedMessage message(bytes);
        if (message.root == nullptr) {
            continue;
        }
        if (const auto* s = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*message.root)) {
            if (s->joined()) {
                members.clear();
                for (uint32_t i = 0; i < s->player_count(); ++i) {
                    members.insert(s->players()->Get(i)->player_id());
                }
            }
        }
        const auto* change = sync_events::message_member<flatsync::GameRoomPlayerStateChangedResponse>(*message.root);
        if (change != nullptr && change->state() == flatsync::GameRoomPlayerState_PlayerJoined) {
            members.insert(sync_events::read_player_id(change->player()));
        }
    }
    return members.size();
}

// 200 players in 50 rooms of 4: every player authenticates, one per room
// makes it, three join it by key (each join linking with every member), all
// chat once and all leave. Nothing is refused, every chat line reaches the
// four players of its room and no other.
TEST_F(RoomServerTest, TwoHundredPlayersInFiftyRooms) {
    constexpr size_t ROOMS = 50;
    constexpr size_t ROOM_SIZE = 4;
    constexpr size_t PLAYERS = ROOMS * ROOM_SIZE;
    serve({});
    std::vector<std::unique_ptr<TlsRoomClient>> clients;
    for (size_t i = 0; i < PLAYERS; ++i) {
        clients.push_back(std::make_unique<TlsRoomClient>(server->port(), TlsRoomClient::link_at_once));
    }
    for (auto& client : clients) {
        ASSERT_TRUE(client->wait_for_count(1, WAIT)); // welcome
        client->send(authenticate("player"));
    }
    std::vector<int64_t> ids(PLAYERS);
    for (size_t i = 0; i < PLAYERS; ++i) {
        ASSERT_TRUE(clients[i]->wait_for_count(2, WAIT));
        const VerifiedMessage message(clients[i]->messages()[1]);
        const auto* auth = sync_events::message_member<flatsync::AuthenticatePlayerResponse>(*message.root);
        ASSERT_NE(auth, nullptr);
        ids[i] = auth->player_id();
    }
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), PLAYERS);

    std::vector<std::string> keys(ROOMS);
    for (size_t room = 0; room < ROOMS; ++room) {
        clients[room * ROOM_SIZE]->send(join_new_room());
    }
    for (size_t room = 0; room < ROOMS; ++room) {
        TlsRoomClient& owner = *clients[room * ROOM_SIZE];
        ASSERT_TRUE(owner.wait_for_count(3, WAIT));
        const VerifiedMessage message(owner.messages()[2]);
        const auto* snapshot = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*message.root);
        ASSERT_NE(snapshot, nullptr);
        keys[room] = snapshot->game_room_key()->str();
        for (size_t k = 1; k < ROOM_SIZE; ++k) {
            clients[room * ROOM_SIZE + k]->send(join_room(keys[room]));
        }
    }
    // Everyone sees its room full.
    for (size_t i = 0; i < PLAYERS; ++i) {
        ASSERT_TRUE(clients[i]->wait_until(
            [](const std::vector<std::string>& all) { return members_known(all) == ROOM_SIZE; }, WAIT))
            << "player " << i;
    }

    for (size_t i = 0; i < PLAYERS; ++i) {
        clients[i]->send(chat("from " + std::to_string(ids[i])));
    }
    for (size_t i = 0; i < PLAYERS; ++i) {
        ASSERT_TRUE(clients[i]->wait_until(
            [](const std::vector<std::string>& all) { return count_of<flatsync::ChatMessageResponse>(all) >= 4; },
            WAIT))
            << "player " << i;
    }
    for (size_t i = 0; i < PLAYERS; ++i) {
        const size_t first = i - i % ROOM_SIZE;
        std::set<std::string> expected;
        for (size_t k = first; k < first + ROOM_SIZE; ++k) {
            expected.insert(std::to_string(ids[k]) + ": from " + std::to_string(ids[k]));
        }
        std::set<std::string> got;
        for (const std::string& bytes : clients[i]->messages()) {
            const VerifiedMessage message(bytes);
            if (const auto* line = sync_events::message_member<flatsync::ChatMessageResponse>(*message.root)) {
                got.insert(std::to_string(line->player_id()) + ": " + line->message()->str());
            }
        }
        EXPECT_EQ(got, expected) << "player " << i;
    }

    for (auto& client : clients) {
        client->send(leave_room());
    }
    for (size_t i = 0; i < PLAYERS; ++i) {
        // A room of one's own follows the leave.
        const std::string old_key = keys[i / ROOM_SIZE];
        ASSERT_TRUE(clients[i]->wait_until(
            [&](const std::vector<std::string>& all) {
                return std::any_of(all.begin(), all.end(), [&](const std::string& bytes) {
                    const VerifiedMessage message(bytes);
                    const auto* s = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*message.root);
                    return s != nullptr && s->game_room_key()->str() != old_key;
                });
            },
            WAIT))
            << "player " << i;
    }
    const auto stats = handler->stats();
    EXPECT_EQ(stats.refused, 0u);
    EXPECT_EQ(stats.malformed, 0u);
    for (auto& client : clients) {
        EXPECT_EQ(count_of<flatsync::ResponseError>(client->messages()), 0u);
        EXPECT_EQ(count_of<flatsync::IcePlayerFailedToJoinGameRoomResponse>(client->messages()), 0u);
    }
}

// Authenticates the players (each a connection that links at once), makes
// the first the owner of a new room and has the others join it by key, one
// after the other. Their ids, in join order, go to `ids`.
void fill_room(const std::vector<std::unique_ptr<TlsRoomClient>>& players, std::vector<int64_t>& ids) {
    for (const auto& player : players) {
        ASSERT_TRUE(player->wait_for_count(1, WAIT)); // welcome
        player->send(authenticate("player"));
        ASSERT_TRUE(player->wait_for_count(2, WAIT));
        const VerifiedMessage message(player->messages()[1]);
        const auto* auth = sync_events::message_member<flatsync::AuthenticatePlayerResponse>(*message.root);
        ASSERT_NE(auth, nullptr);
        ids.push_back(auth->player_id());
    }
    players.front()->send(join_new_room());
    ASSERT_TRUE(players.front()->wait_for_count(3, WAIT));
    const VerifiedMessage message(players.front()->messages()[2]);
    const auto* snapshot = sync_events::message_member<flatsync::GameRoomSnapshotResponse>(*message.root);
    ASSERT_NE(snapshot, nullptr);
    const std::string key = snapshot->game_room_key()->str();
    for (size_t k = 1; k < players.size(); ++k) {
        players[k]->send(join_room(key));
        for (size_t i = 0; i <= k; ++i) {
            ASSERT_TRUE(players[i]->wait_until(
                [k](const std::vector<std::string>& all) { return members_known(all) == k + 1; }, WAIT))
                << "player " << i << " after join " << k;
        }
    }
}

// The chat lines of a record, as "<sender>: <text>", in the order they came.
std::vector<std::string> chat_lines(const std::vector<std::string>& messages) {
    std::vector<std::string> lines;
    for (const std::string& bytes : messages) {
        const VerifiedMessage message(bytes);
        if (const auto* line = sync_events::message_member<flatsync::ChatMessageResponse>(*message.root)) {
            lines.push_back(std::to_string(line->player_id()) + ": " + line->message()->str());
        }
    }
    return lines;
}

// Every member of a room sends its lines back to back, as fast as its
// connection takes them, while every member reads at full speed. The
// server's fan-out puts several frames in front of each member for every
// request it reads: nobody is dropped for that, and every member gets every
// line once, each sender's lines in the order they were sent.
TEST_F(RoomServerTest, ABurstOfChatReachesEveryMemberOnceAndInOrder) {
    struct Case {
        const char* name;
        size_t members;
        size_t lines;
    };
    for (const Case c : {Case{"four members, 100 lines each", 4, 100}, Case{"two members, 300 lines each", 2, 300}}) {
        SCOPED_TRACE(c.name);
        sync_server::RoomServiceOptions rooms;
        rooms.room_size = c.members;
        rooms.chat_burst = 0; // the transport is measured here, not the chat limit
        serve(rooms);
        std::vector<std::unique_ptr<TlsRoomClient>> players;
        for (size_t i = 0; i < c.members; ++i) {
            players.push_back(std::make_unique<TlsRoomClient>(server->port(), TlsRoomClient::link_at_once));
        }
        std::vector<int64_t> ids;
        fill_room(players, ids);
        ASSERT_EQ(ids.size(), c.members);

        for (size_t n = 0; n < c.lines; ++n) {
            for (size_t i = 0; i < c.members; ++i) {
                players[i]->send(chat("line " + std::to_string(n)));
            }
        }
        const size_t expected_count = c.members * c.lines;
        for (size_t i = 0; i < c.members; ++i) {
            EXPECT_TRUE(
                players[i]->wait_for_kind(flatsync::SYNC_MESSAGE_TYPE_RESPONSE_CHAT_MESSAGE, expected_count, WAIT))
                << "player " << i << " got " << chat_lines(players[i]->messages()).size() << " lines";
        }
        EXPECT_EQ(server->dropped_slow_connections(), 0u);
        for (size_t i = 0; i < c.members; ++i) {
            EXPECT_FALSE(players[i]->closed()) << "player " << i;
            const std::vector<std::string> got = chat_lines(players[i]->messages());
            EXPECT_EQ(got.size(), expected_count) << "player " << i;
            // Each sender's lines, in the order they came to this player.
            for (const int64_t sender : ids) {
                const std::string prefix = std::to_string(sender) + ": ";
                std::vector<std::string> from;
                for (const std::string& line : got) {
                    if (line.starts_with(prefix)) {
                        from.push_back(line.substr(prefix.size()));
                    }
                }
                std::vector<std::string> sent;
                for (size_t n = 0; n < c.lines; ++n) {
                    sent.push_back("line " + std::to_string(n));
                }
                EXPECT_EQ(from, sent) << "player " << i << " from " << sender;
            }
        }
        EXPECT_EQ(handler->stats().refused, 0u);
        players.clear();
        server.reset();
    }
}

// Echoes every frame to its sender and sends every other connection a frame
// of 64 KiB for it, as a room's fan-out would.
class FanOutHandler : public sync_server::Handler {
public:
    void on_open(const std::shared_ptr<sync_server::Connection>& connection) override {
        connections.push_back(connection);
    }
    void on_message(const std::shared_ptr<sync_server::Connection>& connection, std::string_view message) override {
        connection->send(std::string(message));
        for (const auto& other : connections) {
            if (other != connection) {
                other->send(std::string(64 * 1024, 'x'));
            }
        }
    }
    void on_close(const std::shared_ptr<sync_server::Connection>& connection) override {
        std::erase(connections, connection);
    }

private:
    std::vector<std::shared_ptr<sync_server::Connection>> connections;
};

// A client that stops reading (its socket's window closes, the server's
// socket fills up) is dropped once it passes either limit: the bytes waiting
// for it, or the time without write progress. Each drop is logged with its
// cause; a client that reads is served all along and stays.
TEST_F(RoomServerTest, AClientThatDoesNotReadIsDroppedAndTheOthersGoOn) {
    struct Case {
        const char* name;
        size_t max_queued_bytes;
        std::chrono::milliseconds max_write_stall;
        const char* cause;
    };
    for (const Case c : {Case{"bytes queued", 256 * 1024, 0ms, "bytes queued, over the limit of 262144"},
                         Case{"no write progress", 0, 1000ms, "no write progress for "}}) {
        SCOPED_TRACE(c.name);
        spdlog::set_level(spdlog::level::warn);
        brondavel_test::LogCapture log;
        sync_server::ServerOptions options = tls_options();
        options.max_queued_bytes = c.max_queued_bytes;
        options.max_write_stall = c.max_write_stall;
        server = std::make_unique<sync_server::Server>(options, std::make_shared<FanOutHandler>());
        const room_server_test::StalledClient stalled(server->port());
        TlsRoomClient reader(server->port());
        ASSERT_TRUE(reader.wait_connected(WAIT));
        // Each of the reader's frames is echoed, and queues 64 KiB for the
        // stalled client: 25 MiB in all fill any socket buffers on the way,
        // unless that client was dropped before.
        constexpr size_t PINGS = 400;
        size_t sent = 0;
        while (server->dropped_slow_connections() == 0 && sent < PINGS) {
            reader.send("ping " + std::to_string(sent));
            ++sent;
            ASSERT_TRUE(reader.wait_for_count(sent, WAIT));
        }
        const auto ceiling = std::chrono::steady_clock::now() + WAIT;
        while (server->dropped_slow_connections() == 0 && std::chrono::steady_clock::now() < ceiling) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(server->dropped_slow_connections(), 1u);
        reader.send("after");
        ASSERT_TRUE(reader.wait_for_count(sent + 1, WAIT));
        EXPECT_EQ(reader.messages().back(), "after");
        EXPECT_FALSE(reader.closed());

        const auto drops = log.matching("dropped: ");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].level, spdlog::level::warn);
        EXPECT_NE(drops[0].message.find("connection 1 dropped: "), std::string::npos) << drops[0].message;
        EXPECT_NE(drops[0].message.find(c.cause), std::string::npos) << drops[0].message;
        server.reset();
        spdlog::set_level(spdlog::level::err);
    }
}

// Echoes every frame to its sender.
class EchoHandler : public sync_server::Handler {
public:
    void on_message(const std::shared_ptr<sync_server::Connection>& connection, std::string_view message) override {
        connection->send(std::string(message));
    }
};

// Waits until the server has dropped `count` connections for not draining.
bool wait_for_drops(const sync_server::Server& server, uint64_t count) {
    const auto ceiling = std::chrono::steady_clock::now() + WAIT;
    while (server.dropped_slow_connections() < count) {
        if (std::chrono::steady_clock::now() > ceiling) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The pongs that the WebSocket layer writes by itself count against the
// limit of what may wait for a connection, as messages do: a client that
// sends pings and reads nothing, or less than its pongs, is dropped once
// they pass the limit, and the bytes the server held for it never went past
// it (the write-stall rule is off here: a client that reads a little keeps
// the writes making progress). A member that reads is served all along.
TEST_F(RoomServerTest, AClientThatPingsFasterThanItReadsIsDroppedWithItsQueueBounded) {
    constexpr size_t LIMIT = 64 * 1024;
    // 25 MB of pings: far past the limit and any socket buffers on the way.
    constexpr size_t MAX_PINGS = 200'000;
    struct Case {
        const char* name;
        size_t read_bytes; // taken after each ping, of about 150 that each pong costs on the wire
    };
    for (const Case c : {Case{"reads nothing", 0}, Case{"reads a little", 64}}) {
        SCOPED_TRACE(c.name);
        spdlog::set_level(spdlog::level::warn);
        brondavel_test::LogCapture log;
        sync_server::ServerOptions options = tls_options();
        options.max_queued_bytes = LIMIT;
        options.max_write_stall = 0ms;
        server = std::make_unique<sync_server::Server>(options, std::make_shared<EchoHandler>());
        TlsRoomClient member(server->port());
        ASSERT_TRUE(member.wait_connected(WAIT));
        member.send("before");
        ASSERT_TRUE(member.wait_for_count(1, WAIT));

        room_server_test::PingingClient pinger(server->port());
        const size_t sent = pinger.ping(MAX_PINGS, c.read_bytes);
        EXPECT_LT(sent, MAX_PINGS) << "the server never ended the connection";
        ASSERT_TRUE(wait_for_drops(*server, 1));
        EXPECT_EQ(server->dropped_slow_connections(), 1u);
        EXPECT_LE(server->most_bytes_queued(), LIMIT);

        member.send("after");
        ASSERT_TRUE(member.wait_for_count(2, WAIT));
        EXPECT_EQ(member.messages(), (std::vector<std::string>{"before", "after"}));
        EXPECT_FALSE(member.closed());

        const auto drops = log.matching("dropped: ");
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].level, spdlog::level::warn);
        EXPECT_NE(drops[0].message.find("connection 2 dropped: "), std::string::npos) << drops[0].message;
        EXPECT_NE(drops[0].message.find("bytes queued, over the limit of 65536"), std::string::npos)
            << drops[0].message;
        server.reset();
        spdlog::set_level(spdlog::level::err);
    }
}

// A client that pings without reading, so that its pongs stand in front of
// its close frame (in the server's socket, and past what that takes, in the
// server's queue), and does not log in: the login deadline begins the
// close, and the close deadline ends the TCP connection although the close
// frame cannot go out (without it the WebSocket layer's own 30 s close
// time-out would, past the ceiling below). A player who logged in is served
// meanwhile.
TEST_F(RoomServerTest, TheLoginDeadlineClosesAConnectionWhoseCloseFrameIsStuck) {
    // Pongs waiting in the server's queue, past its socket's buffer; the
    // pinger stops there, or after 13 MB of pings when the close came first.
    constexpr size_t STUCK = 32 * 1024;
    constexpr size_t MAX_PINGS = 100'000;
    constexpr size_t BATCH = 100;
    // Well under the 30 s the close took without its own deadline.
    constexpr auto CLOSE_CEILING = 20s;
    sync_server::RoomServiceOptions rooms;
    rooms.authentication_timeout = 1s;
    sync_server::ServerOptions options = program_options();
    options.tick_interval = 20ms;
    // Only the deadlines act here: the pinger is not dropped for its queue.
    options.max_queued_bytes = 0;
    options.max_write_stall = 0ms;
    options.close_timeout = 100ms;
    serve(rooms, options);

    KeyNames keys;
    TlsRoomClient player(server->port());
    ASSERT_TRUE(player.wait_for_count(1, WAIT));
    player.send(authenticate("ann"));
    ASSERT_TRUE(player.wait_for_count(2, WAIT));
    EXPECT_EQ(describe(player.messages()[1], keys), "AUTH 1");

    room_server_test::PingingClient pinger(server->port());
    for (size_t sent = 0; server->most_bytes_queued() < STUCK && sent < MAX_PINGS; sent += BATCH) {
        if (pinger.ping(BATCH, 0) < BATCH) {
            break; // the connection has ended
        }
    }

    EXPECT_TRUE(wait_for_connections(1, CLOSE_CEILING));
    EXPECT_EQ(handler->stats().timed_out, 1u);
    EXPECT_EQ(server->dropped_slow_connections(), 0u);

    player.send(join_new_room());
    ASSERT_TRUE(player.wait_for_count(3, WAIT));
    EXPECT_EQ(describe(player.messages()[2], keys), "SNAPSHOT K1 diff=1 owner joined [1 ann owner]");
    EXPECT_FALSE(player.closed());
}

// Whether the server has closed a connection on which it sends nothing
// (waiting up to `within` for it).
bool closed_by_server(boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds within) {
    pollfd polled{socket.native_handle(), POLLIN, 0};
    if (::poll(&polled, 1, static_cast<int>(within.count())) <= 0) {
        return false;
    }
    char byte = 0;
    const ssize_t got = ::recv(socket.native_handle(), &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Plain TCP connections that never begin TLS fill the bound of the
// connections that have not logged in (those past it close the oldest as
// they come). A player who connects then closes the oldest one left and gets
// in; the others stay. A player who has logged in no longer counts: a second
// one gets in without closing another.
TEST_F(RoomServerTest, APlayerGetsInWhileIdleConnectionsFillTheBound) {
    constexpr size_t BOUND = 4;
    for (const size_t idle_count : {BOUND, 3 * BOUND}) {
        SCOPED_TRACE(std::to_string(idle_count) + " idle connections");
        spdlog::set_level(spdlog::level::warn);
        brondavel_test::LogCapture log;
        sync_server::ServerOptions options = program_options();
        options.max_pending_logins = BOUND;
        serve(sync_server::RoomServiceOptions{}, options);

        // Accepted in the order they connected, before the player's.
        boost::asio::io_context io_context;
        std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
        for (size_t i = 0; i < idle_count; ++i) {
            idle.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io_context));
            idle.back()->connect({boost::asio::ip::make_address("127.0.0.1"), server->port()});
        }

        KeyNames keys;
        TlsRoomClient player(server->port());
        ASSERT_TRUE(player.wait_for_count(1, WAIT));
        player.send(authenticate("ann"));
        player.send(join_new_room());
        ASSERT_TRUE(player.wait_for_count(3, WAIT));
        EXPECT_EQ(describe(player.messages()[1], keys), "AUTH 1");
        EXPECT_EQ(describe(player.messages()[2], keys), "SNAPSHOT K1 diff=1 owner joined [1 ann owner]");

        const size_t closed = idle_count - BOUND + 1;
        EXPECT_EQ(server->evicted_connections(), closed);
        for (size_t i = 0; i < idle_count; ++i) {
            EXPECT_EQ(closed_by_server(*idle[i], i < closed ? std::chrono::milliseconds(WAIT) : 0ms), i < closed)
                << "idle connection " << i;
        }

        TlsRoomClient second(server->port());
        ASSERT_TRUE(second.wait_for_count(1, WAIT));
        second.send(authenticate("bob"));
        ASSERT_TRUE(second.wait_for_count(2, WAIT));
        EXPECT_EQ(describe(second.messages()[1], keys), "AUTH 2");
        EXPECT_EQ(server->evicted_connections(), closed);
        EXPECT_FALSE(player.closed());

        // One line however many were closed within a second.
        const auto lines = log.matching("have not logged in");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, spdlog::level::warn);
        EXPECT_NE(lines[0].message.find("connection 1 closed: 4 connections have not logged in"), std::string::npos)
            << lines[0].message;
        player.stop();
        second.stop();
        server.reset();
        spdlog::set_level(spdlog::level::err);
    }
}

TEST_F(RoomServerTest, SilentAndOversizedClientsAreClosed) {
    sync_server::RoomServiceOptions rooms;
    rooms.authentication_timeout = 100ms;
    sync_server::ServerOptions options = program_options();
    options.tick_interval = 20ms;
    serve(rooms, options);

    TlsRoomClient silent(server->port());
    EXPECT_TRUE(silent.wait_closed(WAIT));
    EXPECT_EQ(handler->stats().timed_out, 1u);

    TlsRoomClient oversized(server->port());
    ASSERT_TRUE(oversized.wait_for_count(1, WAIT));
    oversized.send(authenticate("ann"));
    ASSERT_TRUE(oversized.wait_for_count(2, WAIT));
    oversized.send(std::string(65 * 1024, 'x'));
    EXPECT_TRUE(oversized.wait_closed(WAIT));
    EXPECT_TRUE(wait_for_connections(0));
}

// An upgrade request carries no body. The server waited for the body that a
// request announced and kept it with the connection: one that announces a body
// is refused at its header, before a byte of the body has come. One without a
// body, or with an empty one, is upgraded.
TEST_F(RoomServerTest, AnUpgradeRequestThatAnnouncesABodyIsRefusedAtItsHeader) {
    serve({});
    const struct {
        const char* name;
        std::string fields;
        std::string answer;
    } cases[] = {
        {"no body", "", "HTTP/1.1 101 Switching Protocols"},
        {"an empty body", "Content-Length: 0\r\n", "HTTP/1.1 101 Switching Protocols"},
        {"a body of 1,000,000 bytes", "Content-Length: 1000000\r\n", "HTTP/1.1 400 Bad Request"},
        {"a body in chunks", "Transfer-Encoding: chunked\r\n", "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room_server_test::UpgradeWithBody upgrade(server->port(), c.fields, 0);
        EXPECT_EQ(upgrade.answer(WAIT), c.answer);
    }
}

} // namespace
