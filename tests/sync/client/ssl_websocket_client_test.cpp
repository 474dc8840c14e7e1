#include "sync/sync_events/sync_requests.hpp"
#include "sync/websocket_client/ssl_websocket_client.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/ports.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "sync_server/scripted_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"

#include <gtest/gtest.h>


#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using sync_server::Fault;
using sync_server::Script;

namespace {

constexpr auto WAIT = 20s;

// What the client's callbacks reported, in order, and on which thread.
class Events {
public:
    struct Event {
        std::string kind; // "connected", "message", "error", "disconnected"
        std::string data; // the message's bytes or the stage name
        bool operator==(const Event&) const = default;
    };

    WebsocketClient::Options options(const std::string& host, const std::string& port) {
        WebsocketClient::Options options;
        options.host = host;
        options.port = port;
        options.target = "/";
        options.on_connected = [this] { add({"connected", ""}); };
        options.on_message = [this](std::string_view bytes) { add({"message", std::string(bytes)}); };
        options.on_error = [this](const std::string_view& stage) { add({"error", std::string(stage)}); };
        options.on_disconnected = [this] { add({"disconnected", ""}); };
        return options;
    }

    void clear() {
        std::lock_guard lock(mutex);
        events.clear();
        threads.clear();
    }

    std::vector<Event> list() const {
        std::lock_guard lock(mutex);
        return events;
    }

    bool wait_for(const std::string& kind, size_t count = 1) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, WAIT, [&] {
            return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                                     [&](const Event& e) { return e.kind == kind; })) >= count;
        });
    }

    // Every callback ran on one thread, and not on the test's.
    void expect_one_io_thread() const {
        std::lock_guard lock(mutex);
        for (const std::thread::id id : threads) {
            EXPECT_EQ(id, threads.front());
            EXPECT_NE(id, std::this_thread::get_id());
        }
    }

private:
    void add(Event event) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
            threads.push_back(std::this_thread::get_id());
        }
        changed.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Event> events;
    std::vector<std::thread::id> threads;
};

std::ostream& operator<<(std::ostream& out, const Events::Event& event) {
    return out << event.kind << "(" << (event.data.size() > 40 ? std::to_string(event.data.size()) + " bytes" : event.data)
               << ")";
}

Events::Event connected() { return {"connected", ""}; }
Events::Event message(const std::string& bytes) { return {"message", bytes}; }
Events::Event error(const std::string& stage) { return {"error", stage}; }
Events::Event disconnected() { return {"disconnected", ""}; }

// A port on 127.0.0.1 that nothing listens on.
std::string closed_port() { return std::to_string(brondavel_test::free_tcp_port()); }

// Bytes of a real sync message.
std::string sync_message(const sync_events::SyncEvent& request) {
    flatbuffers::FlatBufferBuilder builder;
    return std::string(request.serialise(builder));
}

class SSLWebsocketClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        directory = new brondavel_test::TempDir("sync-client-test");
        certificates = sync_server::make_test_certificates(directory->path());
        // The client trusts the test CA as a default root, before any thread exists.
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete directory;
        directory = nullptr;
    }

    enum class Certificate { LOCALHOST, OTHER_HOST, UNTRUSTED };

    void serve(Script script, Certificate certificate = Certificate::LOCALHOST) {
        sync_server::ServerOptions options;
        switch (certificate) {
        case Certificate::LOCALHOST:
            options.certificate_chain_file = certificates.localhost;
            options.private_key_file = certificates.localhost_key;
            break;
        case Certificate::OTHER_HOST:
            options.certificate_chain_file = certificates.other_host;
            options.private_key_file = certificates.other_host_key;
            break;
        case Certificate::UNTRUSTED:
            options.certificate_chain_file = certificates.untrusted;
            options.private_key_file = certificates.untrusted_key;
            break;
        }
        handler = std::make_shared<sync_server::ScriptedHandler>(std::move(script));
        server = std::make_unique<sync_server::Server>(options, handler);
    }

    std::string server_port() const { return std::to_string(server->port()); }

    std::shared_ptr<SSLWebsocketClient> make_client(const std::string& host, const std::string& port) {
        return std::make_shared<SSLWebsocketClient>(events.options(host, port));
    }

    // Stops the client, lets go of it and expects it freed: nothing of it
    // can run any more.
    void stop_and_release(std::shared_ptr<SSLWebsocketClient>& client) {
        client->blocking_stop();
        EXPECT_FALSE(client->is_connected());
        const std::weak_ptr<SSLWebsocketClient> watch = client;
        client.reset();
        EXPECT_TRUE(watch.expired());
    }

    static inline brondavel_test::TempDir* directory = nullptr;
    static inline sync_server::TestCertificates certificates;

    brondavel_test::LogCapture logs;
    Events events;
    std::shared_ptr<sync_server::ScriptedHandler> handler;
    std::unique_ptr<sync_server::Server> server;
};

TEST_F(SSLWebsocketClientTest, ExchangesMessagesAndShowsTheHandshakeTheServerExpects) {
    const std::string welcome = sync_message(sync_events::ChatMessageRequest("welcome"));
    const std::string with_zeros("\0\x01\xff\0binary", 10);
    serve({{welcome, with_zeros, ""}});
    auto client = make_client("localhost", server_port());
    EXPECT_FALSE(client->is_connected());
    client->start();

    ASSERT_TRUE(events.wait_for("message", 3));
    EXPECT_TRUE(client->is_connected());
    const std::string first = sync_message(sync_events::AuthenticationRequest("player", 1));
    const std::string second = sync_message(sync_events::JoinGameRoomRequest(true, ""));
    client->send(first);
    client->send(second);
    ASSERT_TRUE(handler->wait_for_received(2, WAIT));
    EXPECT_EQ(handler->received(), (std::vector<std::string>{first, second}));

    const auto handshakes = handler->handshakes();
    ASSERT_EQ(handshakes.size(), 1u);
    EXPECT_EQ(handshakes[0].server_name, "localhost");
    EXPECT_EQ(handshakes[0].tls_version, "TLSv1.2");
    EXPECT_EQ(handshakes[0].host, "localhost"); // no port, although it is not 443
    EXPECT_EQ(handshakes[0].target, "/");
    EXPECT_EQ(handshakes[0].user_agent, "Boost.Beast/356 websocket-client-async-ssl");

    stop_and_release(client);
    EXPECT_EQ(events.list(), (std::vector<Events::Event>{connected(), message(welcome), message(with_zeros),
                                                         message(""), disconnected()}));
    events.expect_one_io_thread();
    EXPECT_TRUE(logs.contains("Creating a new instance of SSLWebsocketClient"));
    EXPECT_TRUE(logs.contains("Successfully joined the the websocket client thread"));
    EXPECT_TRUE(logs.contains("Destroying SSLWebsocketClient"));
    EXPECT_EQ(logs.count(spdlog::level::err), 0u);
}

struct FailureCase {
    std::string name;
    std::optional<Script> script; // no server when empty
    bool untrusted_certificate = false;
    bool other_host_certificate = false;
    std::string host = "localhost";
    std::string stage;
    std::vector<Events::Event> before_error;
};

std::vector<FailureCase> failure_cases() {
    const std::string a = "first frame", b = std::string("second\0frame", 12);
    return {
        {"unresolvable name", std::nullopt, false, false, "no-such-host..invalid", "resolve", {}},
        {"closed port", std::nullopt, false, false, "localhost", "connect", {}},
        {"untrusted CA", Script{}, true, false, "localhost", "ssl_handshake", {}},
        {"certificate for another name", Script{}, false, true, "localhost", "ssl_handshake", {}},
        {"upgrade refused", Script{{}, Fault::REFUSE_UPGRADE}, false, false, "localhost", "handshake", {}},
        {"close frame", Script{{a, b}, Fault::CLOSE_FRAME}, false, false, "localhost", "read",
         {connected(), message(a), message(b)}},
        {"dropped TCP", Script{{a}, Fault::DROP_TCP}, false, false, "localhost", "read", {connected(), message(a)}},
        {"frame over 16 MiB", Script{{a}, Fault::OVERSIZED_FRAME}, false, false, "localhost", "read",
         {connected(), message(a)}},
    };
}

TEST_F(SSLWebsocketClientTest, EveryFailingStageGivesOneErrorThenOneDisconnect) {
    for (const FailureCase& c : failure_cases()) {
        SCOPED_TRACE(c.name);
        events.clear();
        logs.clear();
        std::string port = closed_port();
        if (c.script) {
            serve(*c.script, c.untrusted_certificate    ? Certificate::UNTRUSTED
                             : c.other_host_certificate ? Certificate::OTHER_HOST
                                                        : Certificate::LOCALHOST);
            port = server_port();
        }
        auto client = make_client(c.host, port);
        client->start();
        ASSERT_TRUE(events.wait_for("disconnected"));
        EXPECT_FALSE(client->is_connected());

        // A stop after the failure adds nothing.
        stop_and_release(client);
        std::vector<Events::Event> expected = c.before_error;
        expected.push_back(error(c.stage));
        expected.push_back(disconnected());
        EXPECT_EQ(events.list(), expected);
        events.expect_one_io_thread();
        EXPECT_EQ(logs.matching(c.stage + ": ").size(), 1u);
        EXPECT_EQ(logs.contains("Failed to read websocket message. Error code: "), c.stage == "read");
        server.reset();
    }
}

TEST_F(SSLWebsocketClientTest, StopOnAnOpenConnectionGivesOnlyTheDisconnectAndClosesTheSocket) {
    serve({});
    auto client = make_client("localhost", server_port());
    client->start();
    ASSERT_TRUE(events.wait_for("connected"));
    EXPECT_TRUE(client->is_connected());

    stop_and_release(client);
    EXPECT_EQ(events.list(), (std::vector<Events::Event>{connected(), disconnected()}));
    // The server sees the connection end: nothing keeps the socket open.
    EXPECT_TRUE(handler->wait_for_ended(1, WAIT));
    EXPECT_EQ(logs.count(spdlog::level::err), 0u);
}

TEST_F(SSLWebsocketClientTest, StopWhileTheConnectionIsBeingSetUpGivesOnlyTheDisconnect) {
    serve({{}, Fault::SILENCE}); // accepts TCP, never answers the TLS handshake
    auto client = make_client("localhost", server_port());
    client->start();
    ASSERT_TRUE(handler->wait_for_accepted(1, WAIT));

    stop_and_release(client);
    EXPECT_EQ(events.list(), (std::vector<Events::Event>{disconnected()}));
}

TEST_F(SSLWebsocketClientTest, StopOfAClientNeverStartedReturnsAtOnce) {
    auto client = make_client("localhost", "443");
    client->send("ignored"); // not connected: the owner would not send, and nothing is queued
    stop_and_release(client);
    EXPECT_TRUE(events.list().empty());
    EXPECT_FALSE(logs.contains("Joining the websocket client thread..."));
}

} // namespace
