// The coordinator's router without the engine: the tick, the send filters,
// routing by message type, observers leaving while a call runs, thread names
// and shutdown, between a recording transport and fake game objects.
#include "message_helpers.hpp"

#include "game_events/enemy_died.hpp"
#include "game_events/game_score_updated.hpp"
#include "game_events/gold_collected.hpp"
#include "game_events/gold_spawned.hpp"
#include "game_events/heartbeat_event.hpp"
#include "game_events/voice_message_event.hpp"
#include "network/game_message_router.hpp"
#include "voice_chat/opus_data.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace network_test;

namespace {

constexpr auto WAIT = std::chrono::seconds(30);
const char* const MARKER = "outgoing marker ";

std::string current_thread_name() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Records every datagram the broadcast thread hands over. It can hold the
// thread inside a send until released.
class RecordingTransport {
public:
    void send(const uint8_t* data, uint32_t size) {
        std::unique_lock<std::mutex> lock(mutex);
        sent.emplace_back(reinterpret_cast<const char*>(data), size);
        thread_name = current_thread_name();
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
    }
    bool wait_sent(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, WAIT, [&] { return sent.size() >= count; });
    }
    std::vector<std::string> datagrams() {
        std::lock_guard<std::mutex> lock(mutex);
        return sent;
    }
    std::string sender_thread() {
        std::lock_guard<std::mutex> lock(mutex);
        return thread_name;
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            held = false;
        }
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> sent;
    std::string thread_name;
    bool held = false;
};

// The text of a voice datagram; empty for any other datagram.
std::string voice(const std::string& bytes) {
    const auto voices = of_type({bytes}, flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE);
    if (voices.empty()) {
        return {};
    }
    const auto* data = voices[0].get_message()->message_as_VOICE_MESSAGE()->data();
    return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data->data()), data->size());
}

std::unique_ptr<game_events::VoiceMessageEvent> voice_event(const std::string& text) {
    OpusData packet;
    std::copy(text.begin(), text.end(), packet.get_data());
    packet.set_size(static_cast<int>(text.size()));
    return std::make_unique<game_events::VoiceMessageEvent>(std::move(packet));
}

class GameMessageRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log's registry is made here, before the router's threads log, as
        // the library's entry makes it before any thread starts.
        spdlog::default_logger();
        router.start();
        router.register_observer(&sentinel);
        // Both threads are past their first log line before a test captures
        // the log (a capture must not begin or end while another thread logs).
        drain_incoming();
        drain_outgoing();
    }
    void TearDown() override { router.unregister_observer(&sentinel); }

    void deliver(int64_t sender, const std::string& bytes) { router.queue_incoming(sender, 500, bytes); }
    // Waits until the incoming thread has handled everything delivered so far.
    void drain_incoming() {
        const size_t seen = sentinel.received().size();
        deliver(0, message_bytes(game_events::GameScoreUpdated(static_cast<int32_t>(seen))));
        ASSERT_TRUE(sentinel.wait_for(seen + 1));
    }
    // Waits until everything queued so far has been sent; returns what was
    // sent since the previous drain, without the voice frames that mark drains.
    std::vector<std::string> drain_outgoing() {
        const std::string marker = MARKER + std::to_string(++markers);
        router.send_voice_message(voice_event(marker));
        std::vector<std::string> all;
        for (size_t count = drained + 1; all.empty() || voice(all.back()) != marker; ++count) {
            if (!transport.wait_sent(count)) {
                ADD_FAILURE() << "the outgoing queue did not drain";
                return {};
            }
            all = transport.datagrams();
            all.resize(count);
        }
        std::vector<std::string> since(all.begin() + static_cast<std::ptrdiff_t>(drained), all.end());
        drained = all.size();
        const auto is_marker = [](const std::string& bytes) { return voice(bytes).rfind(MARKER, 0) == 0; };
        since.erase(std::remove_if(since.begin(), since.end(), is_marker), since.end());
        return since;
    }

    RecordingTransport transport;
    std::atomic<bool> online{true};
    RecordingObserver sentinel{{flatice::GAME_MESSAGE_TYPE_GAME_SCORE_UPDATED}};
    GameMessageRouter router{[this](const uint8_t* data, uint32_t size) { transport.send(data, size); },
                             [this] { return online.load(); }};

private:
    size_t drained = 0;
    int markers = 0;
};

TEST_F(GameMessageRouterTest, TheTickSerialisesEachEnabledNodeOnce) {
    FakeSyncable a(1, true), b(2, true), disabled(3, false);
    router.register_sync(&a).register_sync(&b).register_sync(&disabled).register_sync(&a).register_sync(nullptr);

    router.tick();
    EXPECT_EQ(a.serialised, 1);
    EXPECT_EQ(b.serialised, 1);
    EXPECT_EQ(disabled.serialised, 0);
    EXPECT_EQ(gold_ids(drain_outgoing()), (std::vector<int64_t>{1, 2}));

    // Unregistered: out of the tick, gateway kept.
    router.unregister_sync(&a).unregister_sync(&a).unregister_sync(nullptr);
    router.tick();
    EXPECT_EQ(a.serialised, 1);
    a.broadcast_event(std::make_unique<game_events::GoldCollected>(11));
    EXPECT_EQ(gold_ids(drain_outgoing()), (std::vector<int64_t>{2, 11}));
}

TEST_F(GameMessageRouterTest, AFrequencyThinsByTheCountOfEnabledVisitsOnly) {
    FakeSyncable every_other(1, true, 2), disabled(3, false);
    router.register_sync(&every_other).register_sync(&disabled);
    for (int tick = 0; tick < 4; ++tick) {
        router.tick();
    }
    // Had the disabled node moved the shared count, the parity would never change.
    EXPECT_EQ(every_other.serialised, 2);
}

TEST_F(GameMessageRouterTest, SendFilters) {
    struct Case {
        const char* name;
        bool online;
        bool no_event;
        bool sent;
    };
    const Case cases[] = {
        {"online", true, false, true},
        {"offline", false, false, false},
        {"NoEvent while online", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        online = c.online;
        std::atomic<int> destroyed{0};
        std::unique_ptr<game_events::GameEvent> event;
        if (c.no_event) {
            event = std::make_unique<game_events::NoEvent>();
        } else {
            event = std::make_unique<TrackedEvent>(destroyed);
        }
        router.send_nat_message(std::move(event));
        EXPECT_EQ(event, nullptr);
        if (!c.no_event && !c.sent) {
            EXPECT_EQ(destroyed.load(), 1);
        }
        const auto sent = drain_outgoing();
        EXPECT_EQ(gold_ids(sent), c.sent ? std::vector<int64_t>{77} : std::vector<int64_t>{});
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
    }
    online = true;
    std::unique_ptr<game_events::GameEvent> empty;
    router.send_nat_message(std::move(empty));
    EXPECT_TRUE(drain_outgoing().empty());
}

TEST_F(GameMessageRouterTest, VoicePassesWhileOffline) {
    online = false;
    router.send_voice_message(voice_event("hello"));
    router.send_voice_message(nullptr);
    const auto sent = drain_outgoing();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(voice(sent[0]), "hello");
}

TEST_F(GameMessageRouterTest, TheFirstObserverOfATypeKeepsIt) {
    RecordingObserver first({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED});
    RecordingObserver second({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED});
    router.register_observer(&first).register_observer(&second).register_observer(nullptr);

    deliver(2, message_bytes(game_events::GoldCollected(1)));
    deliver(3, message_bytes(game_events::EnemyDied(2)));
    deliver(2, message_bytes(game_events::GoldSpawned(3, godot::Vector3())));
    deliver(2, message_bytes(game_events::HeartbeatEvent(2, 0))); // nobody observes it
    deliver(2, "not a game message");
    deliver(2, std::string());
    drain_incoming();

    const auto to_first = first.received();
    ASSERT_EQ(to_first.size(), 2u);
    EXPECT_EQ(to_first[0].type, flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED);
    EXPECT_EQ(to_first[0].sender, 2);
    EXPECT_EQ(to_first[1].type, flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED);
    const auto to_second = second.received();
    ASSERT_EQ(to_second.size(), 1u);
    EXPECT_EQ(to_second[0].type, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED);
    EXPECT_EQ(to_second[0].sender, 3);

    router.unregister_observer(&first).unregister_observer(&second).unregister_observer(nullptr);
}

TEST_F(GameMessageRouterTest, UnregisterRemovesEveryRouteTheObserverNames) {
    RecordingObserver first({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED});
    RecordingObserver second({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED});
    router.register_observer(&first).register_observer(&second);
    // GOLD_COLLECTED leads to the first observer, yet the second names it too.
    router.unregister_observer(&second);

    deliver(2, message_bytes(game_events::GoldCollected(1)));
    deliver(2, message_bytes(game_events::EnemyDied(2)));
    deliver(2, message_bytes(game_events::GoldSpawned(3, godot::Vector3())));
    drain_incoming();
    const auto to_first = first.received();
    ASSERT_EQ(to_first.size(), 1u);
    EXPECT_EQ(to_first[0].type, flatice::GAME_MESSAGE_TYPE_GOLD_SPAWNED);
    EXPECT_TRUE(second.received().empty());

    router.unregister_observer(&first);
    deliver(2, message_bytes(game_events::GoldSpawned(4, godot::Vector3())));
    drain_incoming();
    EXPECT_EQ(first.received().size(), 1u);
    // A second registration after removal takes the types again.
    router.register_observer(&second);
    deliver(2, message_bytes(game_events::GoldCollected(5)));
    drain_incoming();
    EXPECT_EQ(second.received().size(), 1u);
    router.unregister_observer(&second);
}

TEST_F(GameMessageRouterTest, UnregisterWaitsForTheObserversRunningCall) {
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    std::atomic<bool> call_finished{false};
    observer.during_call = [&] { call_finished = true; };
    router.register_observer(&observer);
    observer.hold();
    deliver(2, message_bytes(game_events::GoldCollected(1)));
    ASSERT_TRUE(observer.wait_held());

    // Released only once this thread is inside unregister_observer (or past it).
    std::atomic<bool> unregistering{false};
    std::thread releaser([&] {
        while (!unregistering.load()) {
            std::this_thread::yield();
        }
        observer.release();
    });
    unregistering = true;
    router.unregister_observer(&observer);
    EXPECT_TRUE(call_finished.load());
    releaser.join();

    deliver(2, message_bytes(game_events::GoldCollected(2)));
    drain_incoming();
    EXPECT_EQ(observer.received().size(), 1u);
}

TEST_F(GameMessageRouterTest, RegistrationsDoNotWaitWhileACallWaitsForTheObserversOwnLock) {
    // The observer's call takes its own lock, which this thread holds while it
    // changes other registrations: nothing may wait for the running call.
    std::mutex observer_lock;
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    std::atomic<bool> in_call{false};
    observer.during_call = [&] {
        in_call = true;
        std::lock_guard<std::mutex> lock(observer_lock);
    };
    RecordingObserver other({flatice::GAME_MESSAGE_TYPE_ENEMY_DIED});
    router.register_observer(&observer);
    {
        std::lock_guard<std::mutex> lock(observer_lock);
        deliver(2, message_bytes(game_events::GoldCollected(1)));
        while (!in_call.load()) {
            std::this_thread::yield();
        }
        router.register_observer(&other).unregister_observer(&other);
        FakeSyncable node(1, true);
        router.register_sync(&node).unregister_sync(&node);
    }
    drain_incoming();
    router.unregister_observer(&observer);
    EXPECT_EQ(observer.received().size(), 1u);
}

TEST_F(GameMessageRouterTest, AnObserverMayUnregisterItselfFromItsOwnCall) {
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED, flatice::GAME_MESSAGE_TYPE_ENEMY_DIED});
    observer.during_call = [&] { router.unregister_observer(&observer); };
    router.register_observer(&observer);
    deliver(2, message_bytes(game_events::GoldCollected(1)));
    deliver(2, message_bytes(game_events::EnemyDied(2)));
    drain_incoming(); // the incoming thread came back from the call
    ASSERT_EQ(observer.received().size(), 1u);
    EXPECT_EQ(observer.received()[0].type, flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED);
    // Already gone: this returns at once.
    router.unregister_observer(&observer);
}

TEST_F(GameMessageRouterTest, BothThreadsCarryTheirNames) {
    std::string incoming_name;
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    observer.during_call = [&] { incoming_name = current_thread_name(); };
    router.register_observer(&observer);
    deliver(2, message_bytes(game_events::GoldCollected(1)));
    drain_incoming();
    router.unregister_observer(&observer);
    EXPECT_EQ(incoming_name, "coord-recv");
    drain_outgoing();
    EXPECT_EQ(transport.sender_thread(), "coord-send");
}

TEST_F(GameMessageRouterTest, AStartedRouterStartsNoFurtherThread) {
    brondavel_test::LogCapture log;
    router.start().start();
    drain_incoming();
    drain_outgoing();
    router.stop();
    EXPECT_FALSE(log.contains("thread started"));
    EXPECT_EQ(log.count_containing("successfully joined"), 2u);
}

TEST_F(GameMessageRouterTest, StopFinishesTheTurnsInProgressAndTheRestIsCleared) {
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    router.register_observer(&observer);
    // One event stuck in the transport with four behind it; one message stuck
    // in the observer with three behind it.
    const size_t sent_before = transport.datagrams().size();
    transport.hold();
    for (int64_t id = 1; id <= 5; ++id) {
        router.send_nat_message(std::make_unique<game_events::GoldCollected>(id));
    }
    ASSERT_TRUE(transport.wait_sent(sent_before + 1));
    observer.hold();
    for (int64_t id = 1; id <= 4; ++id) {
        deliver(2, message_bytes(game_events::GoldCollected(id)));
    }
    ASSERT_TRUE(observer.wait_held());

    brondavel_test::LogCapture log;
    std::thread releaser([&] {
        const auto wait_for_line = [&](const char* line) {
            while (!log.contains(line)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        wait_for_line("Waiting for broadcast outgoing messages thread to stop");
        transport.release();
        wait_for_line("Waiting for process incoming messages thread to stop");
        observer.release();
    });
    router.stop();
    releaser.join();
    EXPECT_TRUE(log.contains("Broadcast outgoing messages thread stopped"));
    EXPECT_TRUE(log.contains("Process incoming messages thread successfully joined"));
    EXPECT_EQ(transport.datagrams().size(), sent_before + 1);
    EXPECT_EQ(observer.received().size(), 1u);

    router.unregister_observer(&observer);
    router.clear_messages();
    EXPECT_TRUE(log.contains("Cleared 4 outgoing messages"));
    EXPECT_TRUE(log.contains("Cleared 3 incoming messages"));
}

TEST_F(GameMessageRouterTest, ResetForgetsRegistrationsAndQueuedMessages) {
    FakeSyncable node(1, true);
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    router.register_sync(&node).register_observer(&observer);
    router.stop();

    router.send_nat_message(std::make_unique<game_events::GoldCollected>(1));
    deliver(2, message_bytes(game_events::GoldCollected(1)));
    brondavel_test::LogCapture log;
    router.reset();
    EXPECT_TRUE(log.contains("Cleared 1 outgoing messages"));
    EXPECT_TRUE(log.contains("Cleared 1 incoming messages"));
    router.tick();
    EXPECT_EQ(node.serialised, 0);
    EXPECT_TRUE(observer.received().empty());
}

// Two routers wired back to back, as two players' coordinators over one link:
// each counts one message per datagram it hands over and one per datagram it
// takes in, whatever the datagram holds.
TEST(GameMessageRouterCounts, CountEveryDatagramEachWayBetweenTwoLinkedRouters) {
    spdlog::default_logger();
    constexpr int64_t ALICE = 1;
    constexpr int64_t BOB = 2;
    constexpr int MESSAGES = 200;
    std::atomic<bool> online{true};
    const auto is_online = [&online] { return online.load(); };
    // Declared before the routers, so they outlive the routers' threads.
    RecordingObserver at_alice({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    RecordingObserver at_bob({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    GameMessageRouter* to_alice = nullptr;
    GameMessageRouter* to_bob = nullptr;
    GameMessageRouter alice(
        [&to_bob](const uint8_t* data, uint32_t size) {
            to_bob->queue_incoming(ALICE, 9, std::string_view(reinterpret_cast<const char*>(data), size));
        },
        is_online);
    GameMessageRouter bob(
        [&to_alice](const uint8_t* data, uint32_t size) {
            to_alice->queue_incoming(BOB, 9, std::string_view(reinterpret_cast<const char*>(data), size));
        },
        is_online);
    to_alice = &alice;
    to_bob = &bob;
    alice.register_observer(&at_alice).start();
    bob.register_observer(&at_bob).start();
    EXPECT_EQ(alice.get_sent_game_message_count(), 0);
    EXPECT_EQ(alice.get_received_game_message_count(), 0);

    // Both send at once, so that each router's threads send and take in
    // datagrams at the same time.
    std::thread alice_sender([&alice] {
        for (int i = 0; i < MESSAGES; ++i) {
            alice.send_nat_message(std::make_unique<game_events::GoldCollected>(i));
        }
    });
    for (int i = 0; i < MESSAGES; ++i) {
        bob.send_nat_message(std::make_unique<game_events::GoldCollected>(i));
    }
    alice_sender.join();
    // A datagram that is no game message still counts as taken in.
    bob.queue_incoming(ALICE, 9, "not a game message");
    ASSERT_TRUE(at_alice.wait_for(MESSAGES));
    ASSERT_TRUE(at_bob.wait_for(MESSAGES));
    alice.stop();
    bob.stop();

    EXPECT_EQ(alice.get_sent_game_message_count(), MESSAGES);
    EXPECT_EQ(bob.get_sent_game_message_count(), MESSAGES);
    EXPECT_EQ(alice.get_received_game_message_count(), MESSAGES);
    EXPECT_EQ(bob.get_received_game_message_count(), MESSAGES + 1);
    alice.unregister_observer(&at_alice);
    bob.unregister_observer(&at_bob);
}

} // namespace
