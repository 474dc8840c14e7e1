/*
 * Tests SyncManager against a scripted local TLS sync server, covering signal order and thread,
 * request sending, close and restart, failed connections, name lookups that never answer, the
 * editor placeholder, bound signal signatures, main-thread checks and message verification.
 * Suite-wide state is a temporary directory holding the test certificates and the generated debug
 * config files. Each test adds a fresh manager and a SyncSignalRecorder to the root, and the
 * recorder logs every signal together with the thread it arrived on. Tests pump the engine with
 * run_until or run_frames so that queued signals are delivered before assertions.
 * SyncManagerTestAccess and RefusingClient let tests inject a client and inspect the manager's
 * builder directly.
 */
#include "autoload/sync_manager.hpp"

#include "shared/debug_config/game_debug_config.hpp"
#include "sync/sync_events/sync_requests.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/ports.hpp"
#include "brondavel_test/temp_dir.hpp"
#include "sync_server/scripted_handler.hpp"
#include "sync_server/server.hpp"
#include "sync_server/test_certificates.hpp"
#include "sync_test/held_name_lookup.hpp"

#include <godot_cpp/core/class_db.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

using namespace godot;
using namespace std::chrono_literals;
using sync_server::Fault;
using sync_server::Script;
using sync_test::HeldNameLookup;

// Reaches the manager's client and builder.
struct SyncManagerTestAccess {
    // Replaces the manager's client without going through start, so a test can inject a
    // RefusingClient; the manager then shares ownership with the test.
    static void set_client(SyncManager& p_manager, std::shared_ptr<WebsocketClient> p_client) {
        p_manager.client = std::move(p_client);
    }
    // Returns the manager's own builder by reference, so a test can pre-fill it and then check
    // that GetSize is zero after a send.
    static flatbuffers::FlatBufferBuilder& builder(SyncManager& p_manager) { return p_manager.builder; }
};

// Records SyncManager's signals in the order the main thread saw them.
class SyncSignalRecorder : public Node {
    // Must be registered with ClassDB, which SetUpTestSuite does, before memnew; its handlers are
    // reached by name through Callable.
    GDCLASS(SyncSignalRecorder, Node)

public:
    void on_connected() { record("connected", ""); }
    // Copies the packet bytes verbatim, so binary payloads with embedded zero bytes compare
    // exactly against the expected string.
    void on_message(const PackedByteArray& p_message) {
        record("message", std::string(reinterpret_cast<const char*>(p_message.ptr()), p_message.size()));
    }
    void on_error(const String& p_error) { record("error", p_error.utf8().get_data()); }
    void on_disconnected() { record("disconnected", ""); }

    // Connects by method name, so each name here must match one bound in _bind_methods, or that
    // signal goes unrecorded.
    void listen_to(SyncManager* p_manager) {
        p_manager->connect("SYNC_CONNECTED", Callable(this, "on_connected"));
        p_manager->connect("SYNC_MESSAGE_RECEIVED", Callable(this, "on_message"));
        p_manager->connect("SYNC_ERROR", Callable(this, "on_error"));
        p_manager->connect("SYNC_DISCONNECTED", Callable(this, "on_disconnected"));
    }

    // Tests poll this inside run_until to wait for, for example, the second "connected".
    size_t count(const std::string& p_kind) const {
        return std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == p_kind; });
    }

    // Kind and payload in arrival order; error events carry the stage string and message events
    // carry the raw bytes.
    std::vector<std::pair<std::string, std::string>> events;
    // Thread id for the event at the same index in events; the first test checks that every entry
    // equals the test's own thread.
    std::vector<std::thread::id> threads;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_connected"), &SyncSignalRecorder::on_connected);
        ClassDB::bind_method(D_METHOD("on_message", "message"), &SyncSignalRecorder::on_message);
        ClassDB::bind_method(D_METHOD("on_error", "error"), &SyncSignalRecorder::on_error);
        ClassDB::bind_method(D_METHOD("on_disconnected"), &SyncSignalRecorder::on_disconnected);
    }

private:
    // Appends to both vectors together, so events and threads always stay the same length.
    void record(const char* p_kind, std::string p_data) {
        events.emplace_back(p_kind, std::move(p_data));
        threads.push_back(std::this_thread::get_id());
    }
};

namespace {

using Event = std::pair<std::string, std::string>;
// These helpers build pairs in the recorder's format, so a whole expected sequence compares with
// one EXPECT_EQ.
Event connected() { return {"connected", ""}; }
Event message(const std::string& p_bytes) { return {"message", p_bytes}; }
Event error(const std::string& p_stage) { return {"error", p_stage}; }
Event disconnected() { return {"disconnected", ""}; }

// Serialises with a fresh builder, giving the exact bytes this request produces on its own; sent
// and received bytes are compared against this.
std::string sync_message(const sync_events::SyncEvent& p_request) {
    flatbuffers::FlatBufferBuilder builder;
    return std::string(p_request.serialise(builder));
}

// Copies byte by byte, so embedded zeros survive; an empty string gives an empty array.
PackedByteArray bytes_of(const std::string& p_text) {
    PackedByteArray out;
    for (char c : p_text) {
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

// A port on 127.0.0.1 that nothing listens on.
std::string closed_port() { return std::to_string(brondavel_test::free_tcp_port()); }

// An open connection whose send fails with the exception it is given, once.
class RefusingClient : public WebsocketClient {
public:
    // The failure action runs at most once; later sends just record.
    explicit RefusingClient(std::function<void()> p_fail) : fail(std::move(p_fail)) {}

    void start() override {}
    // Always reports an open connection, so the manager proceeds to send without any socket.
    bool is_connected() const override { return true; }
    void blocking_stop() override {}
    void send(const std::string_view& p_message) override {
        if (fail) {
            // std::exchange empties fail before calling it, so the throw happens only once, and
            // the throwing send never reaches the push into sent.
            std::exchange(fail, nullptr)();
        }
        sent.emplace_back(p_message);
    }

    std::vector<std::string> sent;

private:
    std::function<void()> fail;
};

class SyncManagerTest : public brondavel_test::EngineTest {
protected:
    // Certificates are written into the temporary directory first, and the recorder class is
    // registered only after the engine has started.
    static void SetUpTestSuite() {
        directory = new brondavel_test::TempDir("sync-manager-test");
        certificates = sync_server::make_test_certificates(directory->path());
        // The client trusts the test CA as a default root, before any thread exists.
        ::setenv("SSL_CERT_FILE", certificates.ca.c_str(), 1);
        brondavel_test::start_engine();
        ClassDB::register_class<SyncSignalRecorder>();
    }
    static void TearDownTestSuite() {
        delete directory;
        directory = nullptr;
    }

    // The recorder is connected before any start, so no signal from the manager can be missed.
    void SetUp() override {
        EngineTest::SetUp();
        manager = add_to_root(memnew(SyncManager));
        recorder = add_to_root(memnew(SyncSignalRecorder));
        recorder->listen_to(manager);
    }

    // The editor hint is reset first so later tests run normally, and the manager is closed and
    // held lookups are released before the engine is torn down; the server goes last, after its
    // client.
    void TearDown() override {
        headless::set_editor_hint(false);
        manager->close();
        HeldNameLookup::release();
        EngineTest::TearDown();
        server.reset();
    }

    // Replaces any earlier handler and server; the server's listening port is read back through
    // server->port().
    void serve(Script p_script) {
        sync_server::ServerOptions options;
        options.certificate_chain_file = certificates.localhost;
        options.private_key_file = certificates.localhost_key;
        handler = std::make_shared<sync_server::ScriptedHandler>(std::move(p_script));
        server = std::make_unique<sync_server::Server>(options, handler);
    }

    // A debug property file pointing the client at host:port.
    GameDebugConfig config_for(const std::string& p_host, const std::string& p_port) {
        // The static counter gives each call a new file name, such as debug-1.info and then
        // debug-2.info, so earlier configs are never overwritten; host and port sit under game and
        // sync_server.
        auto file = directory->write("debug-" + std::to_string(++files) + ".info",
                                     "enabled true\ngame\n{\n    sync_server\n    {\n        host " + p_host +
                                         "\n        port " + p_port + "\n    }\n}\n");
        return GameDebugConfig(file.string());
    }

    // Uses the name localhost, so the TLS handshake is checked against the localhost test
    // certificate.
    void start_on_local_server() { manager->start(config_for("localhost", std::to_string(server->port()))); }

    // Pumps the engine until the condition holds or the limit passed to headless::run_until runs
    // out; tests assert the returned result.
    bool run_until(const std::function<bool()>& p_condition) { return headless::run_until(p_condition, 20.0); }

    static inline brondavel_test::TempDir* directory = nullptr;
    static inline sync_server::TestCertificates certificates;
    // Shared by every test in the suite, so file numbering keeps counting across tests.
    static inline int files = 0;

    std::shared_ptr<sync_server::ScriptedHandler> handler;
    std::unique_ptr<sync_server::Server> server;
    SyncManager* manager = nullptr;
    SyncSignalRecorder* recorder = nullptr;
};

// The server sends a chat message and a binary frame, then closes with a close-frame fault; the
// expected order is connected, both messages, a "read" error, then disconnected.
TEST_F(SyncManagerTest, SignalsArriveOnTheMainThreadInTheClientsOrder) {
    const std::string welcome = sync_message(sync_events::ChatMessageRequest("welcome"));
    // The explicit length of 9 keeps the embedded zero bytes; without it the string would stop at
    // the first zero.
    const std::string binary("\0\x01\xff\0bytes", 9);
    serve({{welcome, binary}, Fault::CLOSE_FRAME});
    start_on_local_server();

    ASSERT_TRUE(run_until([&] { return recorder->count("disconnected") == 1; }));
    EXPECT_EQ(recorder->events,
              (std::vector<Event>{connected(), message(welcome), message(binary), error("read"), disconnected()}));
    for (auto id : recorder->threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    // Exactly one TLS handshake, sending localhost as the server name and requesting the root
    // target.
    ASSERT_EQ(handler->handshakes().size(), 1u);
    EXPECT_EQ(handler->handshakes()[0].server_name, "localhost");
    EXPECT_EQ(handler->handshakes()[0].target, "/");
    // Nothing more comes later.
    headless::run_frames(10);
    // Ten further frames add nothing to the five recorded events.
    EXPECT_EQ(recorder->events.size(), 5u);
}

TEST_F(SyncManagerTest, RequestsAreSentInOrderAndTheBuilderIsLeftEmpty) {
    const sync_events::AuthenticationRequest first("player", 1);
    const sync_events::JoinGameRoomRequest second(true, "");
    EXPECT_FALSE(manager->send(first)); // not connected yet
    serve({});
    start_on_local_server();
    // Waits for both the connection state and the signal, so the sends below go over an open
    // connection.
    ASSERT_TRUE(run_until([&] { return manager->is_connected() && recorder->count("connected") == 1; }));
    // Each request's bytes are exactly its own: nothing was left in the builder.
    EXPECT_TRUE(manager->send(first));
    EXPECT_TRUE(manager->send(second));
    ASSERT_TRUE(handler->wait_for_received(2, 20s));
    // Two messages in order, each identical to a standalone serialisation, so no bytes carried
    // over between sends.
    EXPECT_EQ(handler->received(), (std::vector<std::string>{sync_message(first), sync_message(second)}));
}

TEST_F(SyncManagerTest, SendWithoutAnOpenConnectionSendsNothing) {
    const sync_events::ChatMessageRequest chat("hello");
    // Whatever the builder held before goes too: it is empty between requests.
    SyncManagerTestAccess::builder(*manager).CreateString("left over");
    // The send fails, yet the pre-filled builder is still emptied.
    EXPECT_FALSE(manager->send(chat));
    EXPECT_EQ(SyncManagerTestAccess::builder(*manager).GetSize(), 0u);
    serve({{}, Fault::SILENCE});
    start_on_local_server();
    // Checked right after start, before any frame has run, so the manager is not yet connected,
    // and the send below is refused again.
    EXPECT_FALSE(manager->is_connected());
    EXPECT_FALSE(manager->send(chat));
    EXPECT_EQ(handler->received().size(), 0u);
}

TEST_F(SyncManagerTest, CloseOnAnOpenConnectionGivesOnlyTheDisconnection) {
    serve({});
    start_on_local_server();
    ASSERT_TRUE(run_until([&] { return recorder->count("connected") == 1; }));
    // Capture starts after connecting, so only the logs from close are counted.
    brondavel_test::LogCapture logs;
    manager->close();
    // close acts at once on state and logging; the disconnected signal still arrives only once
    // frames run.
    EXPECT_FALSE(manager->is_connected());
    EXPECT_EQ(logs.count_containing("Stopping Sync client..."), 1u);
    EXPECT_EQ(logs.count_containing("Successfully stopped the Sync client"), 1u);
    ASSERT_TRUE(run_until([&] { return recorder->count("disconnected") == 1; }));
    EXPECT_EQ(recorder->events, (std::vector<Event>{connected(), disconnected()}));
    // The server also sees its connection end.
    EXPECT_TRUE(handler->wait_for_ended(1, 20s));

    logs.clear();
    // A second close finds no client and logs nothing.
    manager->close(); // no client any more: nothing at all
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(SyncManagerTest, RestartingStopsTheOldClientFirst) {
    serve({});
    start_on_local_server();
    ASSERT_TRUE(run_until([&] { return recorder->count("connected") == 1; }));
    brondavel_test::LogCapture logs;
    // Starting again while connected logs a single notice, ends the old connection on the server
    // and then connects anew; the only disconnected signal belongs to the old connection.
    start_on_local_server();
    EXPECT_EQ(logs.count_containing("Sync services are already running. Closing previous connection..."), 1u);
    EXPECT_TRUE(handler->wait_for_ended(1, 20s));
    ASSERT_TRUE(run_until([&] { return recorder->count("connected") == 2; }));
    EXPECT_EQ(recorder->count("disconnected"), 1u); // the old connection's
    EXPECT_TRUE(manager->is_connected());
}

TEST_F(SyncManagerTest, AFailedConnectionReportsItsStageThenTheDisconnection) {
    // Nothing listens on that port, so the expected signals are a "connect" error and then
    // disconnected, with no connected signal.
    manager->start(config_for("127.0.0.1", closed_port()));
    ASSERT_TRUE(run_until([&] { return recorder->count("disconnected") == 1; }));
    EXPECT_EQ(recorder->events, (std::vector<Event>{error("connect"), disconnected()}));
    // A new start after the failure stops the old client without further signals.
    serve({});
    start_on_local_server();
    ASSERT_TRUE(run_until([&] { return recorder->count("connected") == 1; }));
    // Restarting after the failure adds no second disconnected signal.
    EXPECT_EQ(recorder->count("disconnected"), 1u);
}

TEST_F(SyncManagerTest, WithoutOverridesTheBuildsHostOnPort443IsUsed) {
    // The build's default host is "localhost" here; serve it on port 443.
    sync_server::ServerOptions options;
    options.port = 443;
    options.certificate_chain_file = certificates.localhost;
    options.private_key_file = certificates.localhost_key;
    handler = std::make_shared<sync_server::ScriptedHandler>();
    // Binding port 443 can fail without privileges; the test is then skipped instead of failing.
    try {
        server = std::make_unique<sync_server::Server>(options, handler);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "port 443 is not available here: " << e.what();
    }
    // The fallback host comes from the BRONDAVEL_SYNC_SERVER_HOST build setting; the test only
    // makes sense when that setting is localhost.
    if (std::string(BRONDAVEL_SYNC_SERVER_HOST) != "localhost") {
        GTEST_SKIP() << "the build names another host";
    }

    // The config file does not exist, so host and port come from the build defaults.
    manager->start(GameDebugConfig((directory->path() / "no-such-file.info").string()));
    ASSERT_TRUE(run_until([&] { return recorder->count("connected") == 1; }));
    ASSERT_EQ(handler->handshakes().size(), 1u);
    EXPECT_EQ(handler->handshakes()[0].host, "localhost");
    EXPECT_EQ(handler->handshakes()[0].target, "/");
}

TEST_F(SyncManagerTest, ASendTheClientRefusesIsLoggedAndReturnsFalseWithTheBuilderCleared) {
    struct Case {
        const char* name;
        std::function<void()> fail;
    };
    const Case cases[] = {
        {"no memory for the copy", [] { throw std::bad_alloc(); }},
        {"message too large", [] { throw std::length_error("websocket message larger than 4 GiB"); }},
    };
    const sync_events::ChatMessageRequest refused("refused");
    const sync_events::ChatMessageRequest next("next");
    // Each case gets a fresh injected client, a fresh log capture and cleared engine messages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<RefusingClient>(c.fail);
        SyncManagerTestAccess::set_client(*manager, client);
        brondavel_test::LogCapture logs;
        headless::clear_engine_messages();

        bool sent = true;
        // The exception must not escape: send returns false, logs one error, clears the builder,
        // and emits no signal or engine error.
        EXPECT_NO_THROW(sent = manager->send(refused));
        EXPECT_FALSE(sent);
        EXPECT_EQ(logs.count_containing("Failed to send a sync message"), 1u);
        EXPECT_EQ(logs.count(spdlog::level::err), 1u);
        EXPECT_EQ(SyncManagerTestAccess::builder(*manager).GetSize(), 0u);
        headless::run_frames(2);
        EXPECT_TRUE(recorder->events.empty());
        EXPECT_EQ(headless::engine_error_count(), 0u);

        // The next request carries only its own bytes.
        EXPECT_TRUE(manager->send(next));
        // The refused message threw before being recorded, so sent holds only the next request's
        // bytes.
        EXPECT_EQ(client->sent, (std::vector<std::string>{sync_message(next)}));
        // Drops the injected client before the next case.
        manager->close();
    }
}

TEST_F(SyncManagerTest, CloseAndRestartDuringANameLookupThatDoesNotAnswerReturnAtOnce) {
    // From here on, name lookups block until they are released.
    HeldNameLookup::hold();
    manager->start(config_for(sync_test::HELD_HOST, "443"));
    // Waits until the first client's lookup is actually blocked.
    ASSERT_TRUE(HeldNameLookup::wait_for_waiting(1, 20s));

    // The lookups stay held until this test releases them, so a call that
    // returns while they are held did not wait for them. No wall-clock bound:
    // a loaded sanitizer run can take any time. Should a call wait after all,
    // the watchdog lets the lookups go after a generous ceiling so that the
    // test fails instead of hanging.
    std::mutex watchdog_mutex;
    std::condition_variable watchdog_wake;
    bool calls_done = false;
    std::atomic<bool> released_by_watchdog{false};
    std::thread watchdog([&] {
        std::unique_lock lock(watchdog_mutex);
        // With a predicate, wait_for returns false only when 60 seconds pass without calls_done;
        // then the lookups are released and the flag records that a call waited.
        if (!watchdog_wake.wait_for(lock, 60s, [&] { return calls_done; })) {
            released_by_watchdog = true;
            HeldNameLookup::release();
        }
    });

    brondavel_test::LogCapture logs;
    manager->start(config_for(sync_test::HELD_HOST, "443"));
    // Read right after start returns; true would mean start returned only after the watchdog's
    // release.
    const bool restart_waited = released_by_watchdog.load();
    // The restarted client's lookup is now held too, making two waiting lookups.
    const bool second_lookup_waiting = HeldNameLookup::wait_for_waiting(2, 20s);
    manager->close();
    const bool close_waited = released_by_watchdog.load();
    {
        // Set under the mutex so the watchdog's predicate sees the change before the notification
        // wakes it.
        std::lock_guard lock(watchdog_mutex);
        calls_done = true;
    }
    watchdog_wake.notify_one();
    watchdog.join();
    EXPECT_FALSE(restart_waited);
    ASSERT_TRUE(second_lookup_waiting);
    EXPECT_FALSE(close_waited);
    EXPECT_FALSE(manager->is_connected());
    // One disconnected signal per client, even though neither ever connected.
    ASSERT_TRUE(run_until([&] { return recorder->count("disconnected") == 2; }));

    // The lookups answer late: both clients are freed on their own threads
    // and nothing reaches the engine any more.
    HeldNameLookup::release();
    // Once released, both clients are destroyed, and each destruction is logged; waits until both
    // have been.
    ASSERT_TRUE(run_until([&] { return logs.count_containing("Destroying SSLWebsocketClient") == 2; }));
    headless::run_frames(2);
    // The late lookup answers produce no further signals.
    EXPECT_EQ(recorder->events, (std::vector<Event>{disconnected(), disconnected()}));
    EXPECT_EQ(logs.count(spdlog::level::err), 0u);
}

TEST_F(SyncManagerTest, InsideTheEditorTheServiceRunsNoneOfItsCode) {
    headless::set_editor_hint(true);
    brondavel_test::LogCapture logs;
    // The engine makes a placeholder of the runtime class from the autoload scene.
    Node* placeholder = brondavel_test::instantiate_game_scene("res://autoload/SyncManager.tscn");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(Object::cast_to<SyncManager>(placeholder), nullptr);
    EXPECT_FALSE(placeholder->has_method("SYNC_CONNECTED"));
    add_to_root(placeholder);
    headless::run_frames(2);
    // No log output at all, even after the node enters the tree and frames run.
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(SyncManagerTest, SignalsAndTheirMethodsDeclareTheirArgumentNamesAndTypes) {
    struct Signature {
        std::string name;
        std::vector<std::pair<std::string, Variant::Type>> arguments;
        // The defaulted comparison checks the name and the full ordered argument list.
        bool operator==(const Signature&) const = default;
    };
    // Converts a StringName to std::string for comparison.
    auto text = [](const StringName& p_name) { return std::string(String(p_name).utf8().get_data()); };

    std::vector<Signature> signals;
    // Each signal is collected with its argument names and variant types, in the order the class
    // reports them.
    for (const MethodInfo& info : headless::class_signals("SyncManager")) {
        Signature signature{text(info.name), {}};
        for (const PropertyInfo& argument : info.arguments) {
            signature.arguments.emplace_back(text(argument.name), argument.type);
        }
        signals.push_back(signature);
    }
    const std::vector<Signature> expected_signals = {
        {"SYNC_CONNECTED", {}},
        {"SYNC_MESSAGE_RECEIVED", {{"message", Variant::PACKED_BYTE_ARRAY}}},
        {"SYNC_ERROR", {{"error", Variant::STRING}}},
        {"SYNC_DISCONNECTED", {}},
    };
    EXPECT_EQ(signals, expected_signals);

    // The methods that emit them are bound under the same names and take the same arguments.
    EXPECT_EQ(headless::class_methods("SyncManager"),
              (std::vector<std::string>{"SYNC_CONNECTED", "SYNC_ERROR", "SYNC_MESSAGE_RECEIVED", "SYNC_DISCONNECTED"}));
    // For each signal, the method of the same name must exist and take arguments with the same
    // names and types.
    for (const Signature& signal : expected_signals) {
        SCOPED_TRACE(signal.name);
        const MethodBind* method = headless::find_method("SyncManager", signal.name);
        ASSERT_NE(method, nullptr);
        Signature bound{signal.name, {}};
        for (int i = 0; i < method->get_argument_count(); ++i) {
            bound.arguments.emplace_back(text(method->get_argument_names().at(i)), method->get_argument_types().at(i));
        }
        EXPECT_EQ(bound, signal);
    }
}

TEST_F(SyncManagerTest, MainThreadOnlyMethodsComplainOffTheMainThread) {
#ifdef NDEBUG
    // Without debug checks, no complaint is expected, so the test has nothing to check.
    GTEST_SKIP() << "the check is kept in debug builds only";
#endif
    struct Case {
        const char* method;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"is_connected", [&] { (void)manager->is_connected(); }},
        {"clear_buffer", [&] { manager->clear_buffer(); }},
        {"close", [&] { manager->close(); }},
        {"send", [&] { (void)manager->send(sync_events::ChatMessageRequest("off the main thread")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        brondavel_test::LogCapture logs;
        // The call runs on a new thread that is joined at once, and it must log exactly one
        // complaint that names SyncManager and the method.
        std::thread(c.call).join();
        const auto complaints = logs.matching("may only be called from the main thread");
        ASSERT_EQ(complaints.size(), 1u);
        EXPECT_NE(complaints[0].message.find(std::string("SyncManager::") + c.method), std::string::npos);
        logs.clear();
        // The same call on the main thread must not complain.
        c.call();
        EXPECT_TRUE(logs.matching("may only be called from the main thread").empty());
    }
}

TEST(SyncManagerMessages, OnlyVerifiedBytesReadAsASyncMessage) {
    const std::string valid = sync_message(sync_events::ChatMessageRequest("hi"));
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"short", valid.substr(0, 11), false},
        {"garbage", std::string(64, '\x7f'), false},
        {"valid", valid, true},
    };
    for (const Case& c : cases) {
        // Empty, truncated and garbage inputs must all fail verification; only the full
        // serialisation yields a value.
        EXPECT_EQ(SyncManager::get_sync_message(bytes_of(c.bytes)).has_value(), c.valid) << c.name;
    }
    // Kept in a named array that stays in scope while the returned result is read.
    PackedByteArray held = bytes_of(valid);
    auto root = SyncManager::get_sync_message(held);
    ASSERT_TRUE(root.has_value());
    // The verified root reports the chat-message request type it was built from.
    EXPECT_EQ((*root)->message_type(), flatsync::SYNC_MESSAGE_TYPE_REQUEST_CHAT_MESSAGE);
}

} // namespace
