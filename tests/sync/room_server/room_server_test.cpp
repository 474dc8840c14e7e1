#include "room_messages.hpp"
#include "room_scenarios.hpp"
#include "stalled_client.hpp"
#include "tls_room_client.hpp"
#include "verified_message.hpp"

#include "brondavel_test/temp_dir.hpp"
#include "sync/sync_events/sync_message_reader.hpp"
#include "sync_server/room_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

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

    void serve(sync_server::RoomServiceOptions rooms, size_t max_queued_messages = 256) {
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        options.max_message_size = 64 * 1024;
        options.max_queued_messages = max_queued_messages;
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

    bool wait_for_connections(size_t count) const {
        const auto ceiling = std::chrono::steady_clock::now() + WAIT;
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

// Sends a flood to the first connection; answers every frame of the others.
class FloodHandler : public sync_server::Handler {
public:
    void on_open(const std::shared_ptr<sync_server::Connection>& connection) override {
        if (connection->id() == 1) {
            for (int i = 0; i < 20000; ++i) {
                connection->send(std::string(1024, 'x'));
            }
        }
    }
    void on_message(const std::shared_ptr<sync_server::Connection>& connection, std::string_view message) override {
        connection->send(std::string(message));
    }
};

TEST_F(RoomServerTest, AClientThatDoesNotReadIsDroppedAndTheOthersGoOn) {
    sync_server::ServerOptions options;
    options.certificate_chain_file = certificates.localhost;
    options.private_key_file = certificates.localhost_key;
    options.max_queued_messages = 64;
    server = std::make_unique<sync_server::Server>(options, std::make_shared<FloodHandler>());
    const room_server_test::StalledClient stalled(server->port());
    TlsRoomClient reader(server->port());
    const auto ceiling = std::chrono::steady_clock::now() + WAIT;
    while (server->dropped_slow_connections() == 0 && std::chrono::steady_clock::now() < ceiling) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(server->dropped_slow_connections(), 1u);
    ASSERT_TRUE(reader.wait_connected(WAIT));
    reader.send("ping");
    EXPECT_TRUE(reader.wait_for_count(1, WAIT));
    EXPECT_EQ(reader.messages().front(), "ping");
}

TEST_F(RoomServerTest, SilentAndOversizedClientsAreClosed) {
    sync_server::RoomServiceOptions rooms;
    rooms.authentication_timeout = 100ms;
    sync_server::ServerOptions options;
    options.certificate_chain_file = certificates.localhost;
    options.private_key_file = certificates.localhost_key;
    options.max_message_size = 64 * 1024;
    options.tick_interval = 20ms;
    handler = std::make_shared<sync_server::RoomHandler>(rooms);
    server = std::make_unique<sync_server::Server>(options, handler);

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

} // namespace
