#include "sync/sync_events/sync_requests.hpp"
#include "sync/websocket_client/ssl_websocket_client.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/ports.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "sync_server/scripted_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"
#include "sync_test/held_name_lookup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using sync_server::Fault;
using sync_server::Script;
using sync_test::HeldNameLookup;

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
        thread_names.clear();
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

    // Every callback ran on one thread, named "sync-io", and not on the test's.
    void expect_one_io_thread() const {
        std::lock_guard lock(mutex);
        for (const std::thread::id id : threads) {
            EXPECT_EQ(id, threads.front());
            EXPECT_NE(id, std::this_thread::get_id());
        }
        for (const std::string& name : thread_names) {
            EXPECT_EQ(name, "sync-io");
        }
    }

private:
    void add(Event event) {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(event));
            threads.push_back(std::this_thread::get_id());
            thread_names.emplace_back(name);
        }
        changed.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<Event> events;
    std::vector<std::thread::id> threads;
    std::vector<std::string> thread_names;
};

std::ostream& operator<<(std::ostream& out, const Events::Event& event) {
    return out << event.kind << "("
               << (event.data.size() > 40 ? std::to_string(event.data.size()) + " bytes" : event.data) << ")";
}

Events::Event connected() { return {"connected", ""}; }
Events::Event message(const std::string& bytes) { return {"message", bytes}; }
Events::Event error(const std::string& stage) { return {"error", stage}; }
Events::Event disconnected() { return {"disconnected", ""}; }

// Bytes as written, e.g. a hand-made frame.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

// Sees the end of a client: its callbacks are the last thing it destroys.
class ReleaseWatch {
public:
    // Hands the options' on_connected a token whose destruction this watch sees.
    void watch(WebsocketClient::Options& options) {
        options.on_connected = [inner = std::move(options.on_connected), token = std::make_shared<Token>(state)] {
            inner();
        };
    }
    bool released() const {
        std::lock_guard lock(state->mutex);
        return state->released;
    }
    bool wait() const {
        std::unique_lock lock(state->mutex);
        return state->changed.wait_for(lock, WAIT, [&] { return state->released; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    struct Token {
        explicit Token(std::shared_ptr<State> state) : state(std::move(state)) {}
        ~Token() {
            {
                std::lock_guard lock(state->mutex);
                state->released = true;
            }
            state->changed.notify_all();
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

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

    void TearDown() override { HeldNameLookup::release(); }

    enum class Certificate { LOCALHOST, OTHER_HOST, UNTRUSTED, LOOPBACK_ADDRESS };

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
        case Certificate::LOOPBACK_ADDRESS:
            options.certificate_chain_file = certificates.loopback_address;
            options.private_key_file = certificates.loopback_address_key;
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

// A host name is sent as the TLS server name; an IP address is not (server
// name indication carries names only), and the certificate must name the
// address instead.
TEST_F(SSLWebsocketClientTest, OnlyAHostNameIsSentAsServerName) {
    struct Case {
        const char* host;
        Certificate certificate;
        const char* server_name;
    };
    for (const Case c : {Case{"localhost", Certificate::LOCALHOST, "localhost"},
                         Case{"127.0.0.1", Certificate::LOOPBACK_ADDRESS, ""}}) {
        SCOPED_TRACE(c.host);
        events.clear();
        serve({}, c.certificate);
        auto client = make_client(c.host, server_port());
        client->start();
        ASSERT_TRUE(events.wait_for("connected"));
        const auto handshakes = handler->handshakes();
        ASSERT_EQ(handshakes.size(), 1u);
        EXPECT_EQ(handshakes[0].server_name, c.server_name);
        EXPECT_EQ(handshakes[0].host, c.host);
        stop_and_release(client);
        EXPECT_EQ(events.list(), (std::vector<Events::Event>{connected(), disconnected()}));
        server.reset();
    }
}

// An upgrade answer with this header field.
Script answering_with(const std::string& name, const std::string& value) {
    Script script;
    script.upgrade_answer_fields = {{name, value}};
    return script;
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
        // The client offers no extension: an answer that agrees to one fails.
        {"compression never offered",
         answering_with("Sec-WebSocket-Extensions", "permessage-deflate"),
         false,
         false,
         "localhost",
         "handshake",
         {}},
        {"unknown extension never offered",
         answering_with("Sec-WebSocket-Extensions", "x-brondavel-test; level=2"),
         false,
         false,
         "localhost",
         "handshake",
         {}},
        {"address the certificate does not name", Script{}, false, false, "127.0.0.1", "ssl_handshake", {}},
        {"close frame",
         Script{{a, b}, Fault::CLOSE_FRAME},
         false,
         false,
         "localhost",
         "read",
         {connected(), message(a), message(b)}},
        {"dropped TCP", Script{{a}, Fault::DROP_TCP}, false, false, "localhost", "read", {connected(), message(a)}},
        {"frame over 16 MiB",
         Script{{a}, Fault::OVERSIZED_FRAME},
         false,
         false,
         "localhost",
         "read",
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
        if (c.script) {
            // The connection has ended before the stop.
            EXPECT_TRUE(handler->wait_for_ended(1, WAIT));
        }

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

// Frames that break the WebSocket protocol, as a server might send them.
std::vector<std::pair<std::string, std::string>> protocol_violations() {
    using sync_server::ScriptedHandler;
    return {
        {"masked frame", bytes({0x82, 0x83, 0x01, 0x02, 0x03, 0x04, 'a' ^ 0x01, 'b' ^ 0x02, 'c' ^ 0x03})},
        {"reserved bits set", bytes({0xf2, 0x01, 'x'})},
        {"reserved opcode", bytes({0x83, 0x01, 'x'})},
        {"fragmented control frame", bytes({0x09, 0x00})},
        {"length of 2^63", ScriptedHandler::frame_header(uint64_t{1} << 63)},
        {"close code 999", bytes({0x88, 0x02, 0x03, 0xe7})},
        {"invalid UTF-8 text", bytes({0x81, 0x02, 0xc3, 0x28})},
    };
}

TEST_F(SSLWebsocketClientTest, AProtocolViolationEndsTheConnectionAsAReadFailure) {
    const std::string before = "before";
    for (const auto& [name, frame] : protocol_violations()) {
        SCOPED_TRACE(name);
        events.clear();
        logs.clear();
        // The server answers nothing after the frame, not even a close frame.
        Script script{{before}};
        script.raw = {frame};
        serve(script);
        auto client = make_client("localhost", server_port());
        client->start();
        ASSERT_TRUE(events.wait_for("disconnected"));
        EXPECT_FALSE(client->is_connected());
        EXPECT_EQ(events.list(),
                  (std::vector<Events::Event>{connected(), message(before), error("read"), disconnected()}));
        EXPECT_TRUE(logs.contains("Failed to read websocket message. Error code: "));
        EXPECT_EQ(logs.matching("read: ").size(), 1u);
        // The client itself ended the TCP connection.
        EXPECT_TRUE(handler->wait_for_ended(1, WAIT));

        stop_and_release(client);
        EXPECT_EQ(events.list().size(), 4u);
        events.expect_one_io_thread();
        server.reset();
    }
}

TEST_F(SSLWebsocketClientTest, StopDuringANameLookupThatDoesNotAnswerReturnsAtOnce) {
    HeldNameLookup::hold();
    auto options = events.options(sync_test::HELD_HOST, "443");
    ReleaseWatch release;
    release.watch(options);
    auto client = std::make_shared<SSLWebsocketClient>(std::move(options));
    client->start();
    ASSERT_TRUE(HeldNameLookup::wait_for_waiting(1, WAIT));

    const auto begun = std::chrono::steady_clock::now();
    client->blocking_stop();
    const auto took = std::chrono::steady_clock::now() - begun;
    // The lookup answers only when released: 2 s tells a wait for it from a
    // starved process on a busy machine.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 2000);
    EXPECT_FALSE(client->is_connected());
    EXPECT_EQ(events.list(), (std::vector<Events::Event>{disconnected()}));

    // The lookup holds the client only weakly: the owner's reference was the
    // last, so the client and its options go at once, while the lookup still
    // waits. Its late answer then reaches nobody (a detached I/O thread that
    // ran on into a process's exit crashed it).
    const std::weak_ptr<SSLWebsocketClient> watch = client;
    client.reset();
    EXPECT_TRUE(release.released());
    EXPECT_TRUE(watch.expired());
    HeldNameLookup::release();
    ASSERT_TRUE(HeldNameLookup::wait_for_none_waiting(WAIT));
    EXPECT_EQ(events.list(), (std::vector<Events::Event>{disconnected()}));
    events.expect_one_io_thread();
    EXPECT_EQ(logs.count(spdlog::level::err), 0u);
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
