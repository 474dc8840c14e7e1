#include "engine_test_environment.hpp"

#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::use_fixed_clock(60.0);
        headless::step(); // settle anything earlier tests queued
        callback_log().clear();
        headless::clear_engine_messages();
        frame = make_node("F");
        headless::root()->add_child(frame);
        callback_log().clear();
    }
    void TearDown() override {
        memdelete(frame);
        headless::clear_engine_messages();
    }
    RecorderNode* frame = nullptr;
};

TEST_F(FrameTest, OneFrameRunsItsPhasesInOrder) {
    Timer* timer = memnew(Timer);
    timer->set_wait_time(0.001);
    timer->set_autostart(true);
    timer->connect("timeout", Callable(frame, "note_timer"));
    frame->add_child(timer);
    Node* doomed = make_node<Node>("Doomed");
    doomed->connect("tree_exiting", Callable(frame, "note_freed"));
    frame->add_child(doomed);
    doomed->queue_free();
    frame->call_deferred("note", String("deferred"));
    headless::press_action("ui_accept");
    callback_log().clear();

    headless::step();
    EXPECT_EQ(callback_log(),
              (std::vector<std::string>{"F:input", "F:physics", "F:process", "F:timer", "F:deferred", "F:freed"}));
}

TEST_F(FrameTest, PhysicsStepsAtSixtyHertz) {
    struct Case {
        const char* name;
        std::vector<double> deltas;
        size_t physics_steps;
    };
    const Case cases[] = {
        {"one frame of 1/60 s", {1.0 / 60}, 1},
        {"one frame of 1/30 s", {1.0 / 30}, 2},
        {"two frames of 1/120 s", {1.0 / 120, 1.0 / 120}, 1},
        {"a long stall is capped", {1.0}, 8},
    };
    for (const Case& c : cases) {
        callback_log().clear();
        for (double d : c.deltas) {
            headless::step(d);
        }
        size_t physics = std::count(callback_log().begin(), callback_log().end(), "F:physics");
        EXPECT_EQ(physics, c.physics_steps) << c.name;
        EXPECT_EQ(static_cast<size_t>(std::count(callback_log().begin(), callback_log().end(), "F:process")),
                  c.deltas.size())
            << c.name;
    }
}

TEST_F(FrameTest, TimersTickAfterProcess) {
    Timer* repeating = memnew(Timer);
    repeating->set_wait_time(0.05);
    repeating->connect("timeout", Callable(frame, "note_timer"));
    frame->add_child(repeating);
    repeating->start();
    EXPECT_FALSE(repeating->is_stopped());
    for (int i = 0; i < 60; ++i) {
        headless::step(0.01);
    }
    size_t ticks = std::count(callback_log().begin(), callback_log().end(), "F:timer");
    EXPECT_GE(ticks, 11u);
    EXPECT_LE(ticks, 12u);

    callback_log().clear();
    repeating->set_one_shot(true);
    repeating->start(0.02);
    for (int i = 0; i < 10; ++i) {
        headless::step(0.01);
    }
    EXPECT_EQ(std::count(callback_log().begin(), callback_log().end(), "F:timer"), 1);
    EXPECT_TRUE(repeating->is_stopped());
    EXPECT_TRUE(engine_errors().empty());
}

TEST_F(FrameTest, ARepeatingTimerBehindALongFrameKeepsFiring) {
    Timer* repeating = memnew(Timer);
    repeating->set_wait_time(0.05);
    repeating->connect("timeout", Callable(frame, "note_timer"));
    frame->add_child(repeating);
    repeating->start();
    headless::step(0.5); // ten waits in one frame: one timeout, the rest owed
    EXPECT_EQ(std::count(callback_log().begin(), callback_log().end(), "F:timer"), 1);
    callback_log().clear();
    for (int i = 0; i < 20; ++i) {
        headless::step(0.01);
    }
    // One a frame while it catches up, then one per wait.
    const auto ticks = std::count(callback_log().begin(), callback_log().end(), "F:timer");
    EXPECT_GE(ticks, 11);
    EXPECT_LE(ticks, 14);
    memdelete(repeating);
}

TEST_F(FrameTest, TimerRefusals) {
    Timer* outside = memnew(Timer);
    outside->start();
    EXPECT_TRUE(outside->is_stopped());
    outside->set_wait_time(0);
    EXPECT_EQ(outside->get_wait_time(), 1.0);
    EXPECT_EQ(engine_errors().size(), 2u);
    memdelete(outside);

    headless::set_editor_hint(true);
    Timer* in_editor = memnew(Timer);
    in_editor->set_autostart(true);
    frame->add_child(in_editor);
    EXPECT_TRUE(in_editor->is_stopped());
    headless::set_editor_hint(false);
}

TEST_F(FrameTest, JustPressedHoldsForTheFrameOfThePress) {
    InputMap::get_singleton()->add_action("frame_test_jump");
    Input* input = Input::get_singleton();
    headless::press_action("frame_test_jump");
    headless::step();
    EXPECT_TRUE(input->is_action_pressed("frame_test_jump"));
    EXPECT_TRUE(input->is_action_just_pressed("frame_test_jump"));
    headless::step();
    EXPECT_TRUE(input->is_action_pressed("frame_test_jump"));
    EXPECT_FALSE(input->is_action_just_pressed("frame_test_jump"));
    headless::release_action("frame_test_jump");
    headless::step();
    EXPECT_FALSE(input->is_action_pressed("frame_test_jump"));
    EXPECT_TRUE(input->is_action_just_released("frame_test_jump"));
    headless::step();
    EXPECT_FALSE(input->is_action_just_released("frame_test_jump"));
    InputMap::get_singleton()->erase_action("frame_test_jump");
}

// Records what the input action state looked like in its callbacks.
class JustPressedProbe : public Node {
    GDCLASS(JustPressedProbe, Node)

public:
    void _physics_process(double) override {
        physics.push_back(Input::get_singleton()->is_action_just_pressed("probe_fire"));
    }
    void _process(double) override { process.push_back(Input::get_singleton()->is_action_just_pressed("probe_fire")); }
    std::vector<bool> physics;
    std::vector<bool> process;

protected:
    static void _bind_methods() {}
};

TEST_F(FrameTest, JustPressedIsSeenByTheFirstPhysicsStepAndProcessOfTheFrame) {
    ClassDB::register_class<JustPressedProbe>();
    InputMap::get_singleton()->add_action("probe_fire");
    auto* probe = memnew(JustPressedProbe);
    frame->add_child(probe);
    headless::press_action("probe_fire");
    headless::step(1.0 / 30); // two physics steps in this frame
    headless::step(1.0 / 60);
    EXPECT_EQ(probe->physics, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(probe->process, (std::vector<bool>{true, false}));
    InputMap::get_singleton()->erase_action("probe_fire");
}

TEST_F(FrameTest, DeferredCalls) {
    RecorderNode* doomed = make_node("Gone");
    doomed->call_deferred("note", String("never"));
    memdelete(doomed);
    // A deferred call that queues another: both run in this flush.
    frame->call_deferred("note", String("first"));
    Callable(frame, "note").call_deferred(String("second"));
    headless::flush_deferred_calls();
    EXPECT_EQ(callback_log(), (std::vector<std::string>{"F:first", "F:second"}));
    callback_log().clear();
    headless::flush_deferred_calls();
    EXPECT_TRUE(callback_log().empty());
    frame->call_deferred("not_bound");
    headless::flush_deferred_calls();
    EXPECT_EQ(engine_errors().size(), 1u);
}

TEST_F(FrameTest, QuitRequestsReachTheHost) {
    EXPECT_FALSE(headless::is_quit_requested());
    headless::tree()->quit(3);
    EXPECT_TRUE(headless::is_quit_requested());
    EXPECT_EQ(headless::exit_code(), 3);
    headless::tree()->quit(0);
}

} // namespace
