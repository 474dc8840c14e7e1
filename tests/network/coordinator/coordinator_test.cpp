// The game sync coordinator node between a recording transport and fake game
// objects: its timer and bound methods, the ICE handlers, the session's
// online state, link failures, leaving the tree and the editor. The router's
// own rules are tested in game_message_router_test.cpp.
#include "network_services.hpp"

#include "game_events/gold_collected.hpp"

#include "util/function_name_resolver.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace network_test;
using flatice::GAME_MESSAGE_TYPE;

namespace {

// Adds nothing to NetworkServicesTest. Each test works on the coordinator, traversal manager,
// recording transport, session and disconnection recorder it provides, together with its
// set_players, deliver and drain helpers.
class CoordinatorTest : public NetworkServicesTest {};

TEST_F(CoordinatorTest, RegisteredAsARuntimeServiceWithItsBoundMethods) {
    // Keeps the five service classes in the engine's list order; HeartbeatManager is the only one
    // of them not registered as a runtime class.
    std::vector<std::string> order;
    for (const auto& summary : headless::classes()) {
        if (summary.name == "HeartbeatManager" || summary.name == "GameLifeCycleManager" ||
            summary.name == "NetworkTraversalManager" || summary.name == "GameSyncCoordinator" ||
            summary.name == "GameSessionData") {
            order.push_back(summary.name);
            EXPECT_EQ(summary.runtime, summary.name != "HeartbeatManager") << summary.name;
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"HeartbeatManager", "GameLifeCycleManager", "NetworkTraversalManager",
                                               "GameSyncCoordinator", "GameSessionData"}));
    const std::vector<std::string> methods = headless::class_methods("GameSyncCoordinator");
    // These two are bound through FunctionNameResolver, so they are listed under its full name
    // text, the second with its int64_t parameter.
    EXPECT_NE(std::find(methods.begin(), methods.end(),
                        "static constexpr const char* FunctionNameResolver::resolve() [with T = GameSyncCoordinator; "
                        "void (T::* Method)() = &GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes]"),
              methods.end());
    EXPECT_NE(std::find(methods.begin(), methods.end(),
                        "static constexpr const char* FunctionNameResolver::resolve() [with T = GameSyncCoordinator; "
                        "void (T::* Method)(int64_t) = &GameSyncCoordinator::emit_player_disconnected_signal]"),
              methods.end());
}

// The fixture's setup already started the services: a running, repeating 0.05 s timer, no
// per-frame processing and all three ICE handlers installed.
TEST_F(CoordinatorTest, StartsItsTimerAndThreadsOnceAndTakesTheIceHandlers) {
    auto* timer = coordinator->get_node<godot::Timer>("MultiplayerSyncTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->is_stopped());
    EXPECT_DOUBLE_EQ(timer->get_wait_time(), 0.05);
    EXPECT_FALSE(timer->is_one_shot());
    EXPECT_FALSE(coordinator->is_processing());
    const auto installed = NetworkTraversalManagerTestAccess::installed_callbacks(*traversal);
    EXPECT_TRUE(installed.gathering_complete && installed.state_changed && installed.message);

    brondavel_test::LogCapture log;
    // The step lets the timer count down first, so a restart by the second start would show as a
    // changed time left.
    headless::step(); // the timer runs
    const double left = timer->get_time_left();
    // A second start does nothing: the timer is not restarted and no thread start is logged.
    coordinator->start_multiplayer_services();
    EXPECT_EQ(timer->get_time_left(), left);
    EXPECT_FALSE(log.contains("thread started"));
}

TEST_F(CoordinatorTest, TheTimerDrivesTheTick) {
    set_players(1, {2});
    // node lives on the stack, so it is unregistered before the test returns.
    FakeSyncable node(5, true);
    coordinator->register_sync(&node);
    headless::run_frames(4); // 4/60 s: at least one 0.05 s tick
    EXPECT_GE(node.serialised, 1);
    coordinator->unregister_sync(&node);
}

// A message goes out only with a real event and with the local player plus at least one other in
// the session. In every case the coordinator takes the event, and an event it does not send is
// destroyed once.
TEST_F(CoordinatorTest, SendingFollowsTheSessionsOnlineState) {
    struct Case {
        const char* name;
        std::vector<int64_t> players; // the first is the local one
        bool no_event;
        bool sent;
    };
    const Case cases[] = {
        {"online", {1, 2}, false, true},
        {"alone", {1}, false, false},
        {"empty session", {}, false, false},
        {"NoEvent while online", {1, 2, 3}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps the previous case's players out; the empty case leaves the session
        // empty.
        session->clear();
        if (!c.players.empty()) {
            set_players(c.players[0], std::vector<int64_t>(c.players.begin() + 1, c.players.end()));
        }
        std::atomic<int> destroyed{0};
        std::unique_ptr<game_events::GameEvent> event;
        if (c.no_event) {
            event = std::make_unique<game_events::NoEvent>();
        } else {
            event = std::make_unique<TrackedEvent>(destroyed);
        }
        coordinator->send_nat_message(std::move(event));
        EXPECT_EQ(event, nullptr);
        if (!c.no_event && !c.sent) {
            EXPECT_EQ(destroyed.load(), 1);
        }
        const auto sent = drain_outgoing();
        EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
        // The frame sent for a TrackedEvent decodes to gold id 77.
        EXPECT_EQ(gold_ids(sent), c.sent ? std::vector<int64_t>{77} : std::vector<int64_t>{});
    }
    set_players(1, {2});
    std::unique_ptr<game_events::GameEvent> empty;
    // A null event sends nothing, even while online.
    coordinator->send_nat_message(std::move(empty));
    EXPECT_TRUE(drain_outgoing().empty());
}

// The counts are bound under their plain names rather than the resolver's text.
TEST_F(CoordinatorTest, MessageCountsAreBoundUnderTheirPlainNames) {
    const std::vector<std::string> methods = headless::class_methods("GameSyncCoordinator");
    for (const char* name : {"get_sent_game_message_count", "get_received_game_message_count"}) {
        EXPECT_NE(std::find(methods.begin(), methods.end(), name), methods.end()) << name;
    }
    set_players(1, {2});
    const auto count_of = [this](const char* name) { return static_cast<int64_t>(coordinator->call(name)); };
    const int64_t sent_before = count_of("get_sent_game_message_count");
    const int64_t received_before = count_of("get_received_game_message_count");

    for (int i = 0; i < 3; ++i) {
        coordinator->send_nat_message(std::make_unique<game_events::GoldCollected>(i));
    }
    // Plus the frame that marks the drain.
    EXPECT_EQ(drain_outgoing().size(), 3u);
    EXPECT_EQ(count_of("get_sent_game_message_count"), sent_before + 4);
    deliver(2, message_bytes(game_events::GoldCollected(5)));
    deliver(2, "not a game message");
    // Plus the message that marks the drain.
    drain_incoming();
    // The received count takes the gold message, the text that is not a game message and the
    // drain's marker, so 3 in all.
    EXPECT_EQ(count_of("get_received_game_message_count"), received_before + 3);
    EXPECT_EQ(coordinator->get_sent_game_message_count(), sent_before + 4);
}

// A FAILED state from the agent's thread is only queued; the disconnect, the signal and the log
// happen at the flush. A second FAILED for the link already gone disconnects the transport again
// but emits no second signal.
TEST_F(CoordinatorTest, AFailedLinkIsDisconnectedOnceOnTheMainThread) {
    brondavel_test::LogCapture log;
    transport->add_link(2);
    transport->deliver_state(2, 77, ICEConnectionState::FAILED);
    EXPECT_TRUE(transport->disconnects().empty()); // handed over, not done on the agent's thread
    headless::flush_deferred_calls();
    EXPECT_EQ(transport->disconnects(), (std::vector<int64_t>{2}));
    EXPECT_EQ(disconnections->player_ids, (std::vector<int64_t>{2}));
    EXPECT_TRUE(
        log.contains("Player 2 disconnected due to ICE connection failure. Removed from streams: true. Ice uid: 77"));

    // The link is gone already: the warning again, no second signal.
    transport->deliver_state(2, 77, ICEConnectionState::FAILED);
    headless::flush_deferred_calls();
    EXPECT_EQ(transport->disconnects(), (std::vector<int64_t>{2, 2}));
    EXPECT_EQ(disconnections->player_ids, (std::vector<int64_t>{2}));
    EXPECT_TRUE(
        log.contains("Player 2 disconnected due to ICE connection failure. Removed from streams: false. Ice uid: 77"));
}

TEST_F(CoordinatorTest, OtherStatesAndGatheringOnlyLog) {
    brondavel_test::LogCapture log;
    transport->add_link(4);
    // CONNECTED, CONNECTING and the unknown state 7 are only logged; 7 has no name, hence the two
    // spaces in its line. Failed gathering is logged at error level, and nothing disconnects.
    transport->deliver_state(4, 9, ICEConnectionState::CONNECTED);
    transport->deliver_state(4, 9, ICEConnectionState::CONNECTING);
    transport->deliver_state(4, 9, static_cast<ICEConnectionState>(7));
    transport->deliver_gathering(4, 9, true);
    transport->deliver_gathering(4, 9, false);
    headless::flush_deferred_calls();
    EXPECT_TRUE(log.contains("Ignoring CONNECTED for player 4 with Ice uid 9 as they should already be connected"));
    EXPECT_TRUE(log.contains("Ignoring CONNECTING for player 4 with Ice uid 9 as they should already be connected"));
    EXPECT_TRUE(log.contains("Ignoring  for player 4 with Ice uid 9 as they should already be connected"));
    EXPECT_TRUE(log.contains("ICE candidate gathering complete successfully"));
    ASSERT_EQ(log.matching("ICE candidate gathering failed").size(), 1u);
    EXPECT_EQ(log.matching("ICE candidate gathering failed")[0].level, spdlog::level::err);
    EXPECT_TRUE(transport->disconnects().empty());
    EXPECT_TRUE(disconnections->player_ids.empty());
}

// The first outgoing event is blocked in the transport and the first incoming message in the
// observer. Leaving the tree must then stop both threads while each is busy, and the queued rest
// stays behind for deletion to clear.
TEST_F(CoordinatorTest, LeavingTheTreeStopsBothThreadsAndReleasesOnlyItsOwnHandlers) {
    set_players(1, {2});
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    coordinator->register_observer(observer);
    // A screen's own gathering handler stays installed when the coordinator goes.
    std::atomic<int> screen_calls{0};
    // This handler replaces the coordinator's gathering handler; on leaving, the coordinator
    // clears only the handlers that are still its own.
    traversal->set_on_candidate_gathering_complete([&](int64_t, int64_t, bool) { screen_calls.fetch_add(1); });

    // One event stuck in the transport with four behind it; one message stuck
    // in the observer with three behind it.
    const size_t sent_before = transport->broadcasts().size();
    transport->hold_broadcasts();
    for (int64_t id = 1; id <= 5; ++id) {
        coordinator->send_nat_message(std::make_unique<game_events::GoldCollected>(id));
    }
    ASSERT_TRUE(transport->wait_broadcasts(sent_before + 1));
    observer.hold();
    for (int64_t id = 1; id <= 4; ++id) {
        deliver(2, message_bytes(game_events::GoldCollected(id)));
    }
    ASSERT_TRUE(observer.wait_held());

    brondavel_test::LogCapture log;
    // remove_child blocks this thread while joining. Another thread therefore releases the
    // transport, then the observer, as each stop is logged; without it the join would wait
    // forever.
    std::thread releaser([&] {
        const auto wait_for_line = [&](const char* line) {
            while (!log.contains(line)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        wait_for_line("Waiting for broadcast outgoing messages thread to stop");
        transport->release_broadcasts();
        wait_for_line("Waiting for process incoming messages thread to stop");
        observer.release();
    });
    headless::root()->remove_child(coordinator);
    releaser.join();
    EXPECT_TRUE(log.contains("Broadcast outgoing messages thread stopped"));
    EXPECT_TRUE(log.contains("Process incoming messages thread successfully joined"));
    // Only the held event and the held message got through; the four and three queued behind them
    // were not handled.
    EXPECT_EQ(transport->broadcasts().size(), sent_before + 1);
    EXPECT_EQ(observer.received().size(), 1u);

    const auto installed = NetworkTraversalManagerTestAccess::installed_callbacks(*traversal);
    EXPECT_TRUE(installed.gathering_complete);
    EXPECT_FALSE(installed.state_changed);
    EXPECT_FALSE(installed.message);
    // With the coordinator's handlers gone, only the gathering call is counted, reaching the
    // screen's handler once.
    transport->deliver_message(2, 1, message_bytes(game_events::GoldCollected(9)));
    transport->deliver_gathering(2, 1, true);
    EXPECT_EQ(screen_calls.load(), 1);

    // Deletion clears what is still queued: the four outgoing and three incoming messages behind
    // the held ones.
    godot::memdelete(coordinator);
    coordinator = nullptr;
    EXPECT_TRUE(log.contains("Cleared 4 outgoing messages"));
    EXPECT_TRUE(log.contains("Cleared 3 incoming messages"));
    EXPECT_EQ(log.count_containing("successfully joined"), 2u); // joined once, in _exit_tree
}

TEST_F(CoordinatorTest, InsideTheEditorNoThreadStartsAndNoHandlerIsInstalled) {
    // The callbacks are cleared first so the check below sees only what the editor run installs.
    traversal->clear_callbacks();
    headless::set_editor_hint(true);
    brondavel_test::LogCapture log;
    // The engine makes a placeholder of the runtime class from the scene.
    godot::Node* placeholder = brondavel_test::instantiate_game_scene("res://autoload/GlobalGameSyncCoordinator.tscn");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(godot::Object::cast_to<GameSyncCoordinator>(placeholder), nullptr);
    add_to_root(placeholder);
    // The class's own editor check, for a coordinator made directly.
    auto* in_editor = memnew(GameSyncCoordinator);
    auto* timer = memnew(godot::Timer);
    timer->set_name("MultiplayerSyncTimer");
    in_editor->add_child(timer);
    add_to_root(in_editor);
    // The hint is reset once both nodes are in the tree, so it holds only for their entering.
    headless::set_editor_hint(false);

    const auto installed = NetworkTraversalManagerTestAccess::installed_callbacks(*traversal);
    EXPECT_FALSE(installed.gathering_complete || installed.state_changed || installed.message);
    EXPECT_FALSE(log.contains("thread started"));
    EXPECT_TRUE(timer->is_stopped());
    // The tick is connected all the same.
    EXPECT_TRUE(timer->is_connected(
        "timeout",
        godot::Callable(
            in_editor,
            FunctionNameResolver::resolve<GameSyncCoordinator,
                                          &GameSyncCoordinator::queue_outgoing_game_events_from_syncable_nodes>())));
    godot::memdelete(in_editor);
    godot::memdelete(placeholder);
    // No threads were started, so deletion waits for none.
    EXPECT_FALSE(log.contains("Waiting for"));
}

// Reset forgets registered nodes and clears the queues. The one message sent after the threads
// stopped stays queued until reset clears it, and a tick afterwards serialises nothing.
TEST_F(CoordinatorTest, ResetForgetsRegistrationsAndQueuedMessages) {
    set_players(1, {2});
    FakeSyncable node(1, true);
    RecordingObserver observer({flatice::GAME_MESSAGE_TYPE_GOLD_COLLECTED});
    // register_sync returns the coordinator, so the calls chain.
    coordinator->register_sync(&node)->register_observer(observer);
    coordinator->unregister_observer(sentinel);
    headless::root()->remove_child(coordinator); // threads stopped

    coordinator->send_nat_message(std::make_unique<game_events::GoldCollected>(1));
    brondavel_test::LogCapture log;
    coordinator->reset();
    EXPECT_TRUE(log.contains("Cleared 1 outgoing messages"));
    EXPECT_TRUE(log.contains("Cleared 0 incoming messages"));
    coordinator->queue_outgoing_game_events_from_syncable_nodes();
    EXPECT_EQ(node.serialised, 0);
    godot::memdelete(coordinator);
    coordinator = nullptr;
}

} // namespace
