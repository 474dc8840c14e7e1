// The Input singleton's state across frames: actions from the project's map,
// just pressed / just released for one frame (both when a press and its release
// share a frame), strengths and axes, keys and mouse buttons held, and events
// parsed by code.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;

// What a node sees in _process each frame: "P" pressed, "J" just pressed, "R" just released.
class ActionProbe : public Node {
    GDCLASS(ActionProbe, Node)

public:
    // Runs once per stepped frame while the probe is in the tree and appends one three-character
    // entry, a dash for each test that failed: a key pressed in the frame it went down gives
    // "PJ-", the next held frame "P--", and the frame of its release "--R".
    void _process(double) override {
        Input* input = Input::get_singleton();
        std::string seen;
        seen += input->is_action_pressed("probe_jump") ? "P" : "-";
        seen += input->is_action_just_pressed("probe_jump") ? "J" : "-";
        seen += input->is_action_just_released("probe_jump") ? "R" : "-";
        // The list only grows, one entry per frame since it was last cleared, so a test clears it
        // before the frames it wants to compare.
        frames.push_back(seen);
    }
    std::vector<std::string> frames;

protected:
    // Nothing is bound: the tests call _process's results through the C++ pointer and never
    // through the engine by name.
    static void _bind_methods() {}
};

class ActionStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Class registration lasts for the whole process, while SetUp runs before every test, so
        // the static flag lets only the first SetUp register the probe.
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<ActionProbe>();
            registered = true;
        }
        InputMap* map = InputMap::get_singleton();
        // Only probe_jump gets events below; the four direction actions have none and are driven
        // by strength through press_action in the axes test.
        for (const char* name : {"probe_jump", "probe_left", "probe_right", "probe_up", "probe_down"}) {
            map->add_action(name);
        }
        Ref<InputEventKey> space;
        space.instantiate();
        space->set_keycode(KEY_SPACE);
        // Space and, below, the left mouse button both trigger probe_jump, so a click reports the
        // same "P", "J" and "R" as the key.
        map->action_add_event("probe_jump", space);
        Ref<InputEventMouseButton> left;
        left.instantiate();
        left->set_button_index(MOUSE_BUTTON_LEFT);
        map->action_add_event("probe_jump", left);
        probe = memnew(ActionProbe);
        // The probe must be under the root for its _process to run on each step.
        headless::root()->add_child(probe);
    }
    void TearDown() override {
        // Deleting the probe also takes it out from under the root, so the next test's SetUp adds
        // its own without finding the old one.
        memdelete(probe);
        // The actions are erased so that the next SetUp adds them again with only the events it
        // maps.
        for (const char* name : {"probe_jump", "probe_left", "probe_right", "probe_up", "probe_down"}) {
            InputMap::get_singleton()->erase_action(name);
        }
        // Anything a failed test left held is let go, and one frame is stepped so the release's
        // one-frame "R" is over before the next test starts.
        headless::release_key(KEY_SPACE);
        headless::release_mouse_button(Vector2());
        headless::step(1.0 / 60.0);
    }
    ActionProbe* probe = nullptr;
};

// Frame i first runs per_frame[i] and then steps once, and expected[i] is the probe's entry for
// that frame, so the two lists have the same length.
struct FrameCase {
    const char* what;
    std::vector<std::function<void()>> per_frame; // what is injected before each frame
    std::vector<std::string> expected;
};

TEST_F(ActionStateTest, JustPressedAndJustReleasedLastOneFrame) {
    auto none = [] {};
    auto press_key = [] { headless::press_key(KEY_SPACE, U' '); };
    auto release_key = [] { headless::release_key(KEY_SPACE); };
    auto both = [] {
        headless::press_key(KEY_SPACE, U' ');
        headless::release_key(KEY_SPACE);
    };
    // An echo is a pressed event with the repeat flag; the case below expects it to keep the
    // action held without a second "J".
    auto echo = [] {
        Ref<InputEventKey> e;
        e.instantiate();
        e->set_keycode(KEY_SPACE);
        e->set_pressed(true);
        e->set_echo(true);
        headless::inject_event(e);
    };
    // A press and release queued before one step give "-JR": the action is no longer held at the
    // end of the frame, yet both one-frame flags are set; the frame after shows "---".
    const FrameCase cases[] = {
        {"a key held two frames", {press_key, none, release_key, none}, {"PJ-", "P--", "--R", "---"}},
        {"an action pressed by the host",
         {[] { headless::press_action("probe_jump"); }, [] { headless::release_action("probe_jump"); }},
         {"PJ-", "--R"}},
        {"a press and its release in one frame", {both, none}, {"-JR", "---"}},
        {"a mapped mouse button", {[] { headless::press_mouse_button(Vector2(1, 1)); }, none}, {"PJ-", "P--"}},
        {"a repeat while held is no new press", {press_key, echo}, {"PJ-", "P--"}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The probe's list is cleared per case, so the cleanup frame of the previous case never
        // shows up in the next case's expectations.
        probe->frames.clear();
        for (const auto& inject : c.per_frame) {
            inject();
            headless::step(1.0 / 60.0);
        }
        EXPECT_EQ(probe->frames, c.expected);
        // Every way a case can hold probe_jump is released, then one frame is stepped so no "R" or
        // held state reaches the next case's first frame.
        headless::release_key(KEY_SPACE);
        headless::release_mouse_button(Vector2());
        headless::release_action("probe_jump");
        headless::step(1.0 / 60.0);
    }
}

TEST_F(ActionStateTest, StrengthsMakeAxesAndVectors) {
    Input* input = Input::get_singleton();
    // press_action takes a strength, here 0.75 on right and full strength on up.
    headless::press_action("probe_right", 0.75f);
    headless::press_action("probe_up", 1.0f);
    headless::step(1.0 / 60.0);
    EXPECT_FLOAT_EQ(input->get_action_strength("probe_right"), 0.75f);
    EXPECT_FLOAT_EQ(input->get_axis("probe_left", "probe_right"), 0.75f);
    // Worked through: x = right - left = 0.75 - 0 = 0.75 and y = down - up = 0 - 1 = -1, a raw
    // length of 1.25, which the check below expects brought to 1 with y still negative.
    const Vector2 v = input->get_vector("probe_left", "probe_right", "probe_up", "probe_down");
    EXPECT_NEAR(v.length(), 1.0f, 1e-5f); // beyond 1 before the deadzone: normalised
    EXPECT_LT(v.y, 0.0f);
    headless::release_action("probe_right");
    headless::release_action("probe_up");
    headless::step(1.0 / 60.0);
    // With every action released, the vector is compared exactly to zero, not within a tolerance.
    EXPECT_EQ(input->get_vector("probe_left", "probe_right", "probe_up", "probe_down"), Vector2());
}

TEST_F(ActionStateTest, KeysAndMouseButtonsHeld) {
    Input* input = Input::get_singleton();
    // No keycode and no character, only the physical key W, so the held state shows through
    // is_physical_key_pressed but not through is_key_pressed.
    headless::press_key(KEY_NONE, 0, KEY_W);
    headless::press_key(KEY_E, U'e');
    headless::press_mouse_button(Vector2(3, 4), MOUSE_BUTTON_RIGHT);
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(input->is_physical_key_pressed(KEY_W));
    EXPECT_FALSE(input->is_key_pressed(KEY_W));
    EXPECT_TRUE(input->is_key_pressed(KEY_E));
    EXPECT_TRUE(input->is_mouse_button_pressed(MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(input->is_mouse_button_pressed(MOUSE_BUTTON_LEFT));
    // The right button also shows up in the button mask, not only through is_mouse_button_pressed.
    EXPECT_TRUE(input->get_mouse_button_mask().has_flag(MOUSE_BUTTON_MASK_RIGHT));
    headless::release_key(KEY_NONE, KEY_W);
    headless::release_key(KEY_E);
    headless::release_mouse_button(Vector2(3, 4), MOUSE_BUTTON_RIGHT);
    headless::step(1.0 / 60.0);
    EXPECT_FALSE(input->is_physical_key_pressed(KEY_W));
    EXPECT_FALSE(input->is_key_pressed(KEY_E));
    EXPECT_FALSE(input->is_mouse_button_pressed(MOUSE_BUTTON_RIGHT));
}

// The event goes straight to parse_input_event, bypassing the headless helpers, yet it is read the
// same way as the others.
TEST_F(ActionStateTest, AParsedEventCountsFromTheNextFrame) {
    Ref<InputEventKey> space;
    space.instantiate();
    space->set_keycode(KEY_SPACE);
    space->set_pressed(true);
    Input::get_singleton()->parse_input_event(space);
    // Right after parsing, before any frame has run, the action is expected to read as not
    // pressed.
    EXPECT_FALSE(Input::get_singleton()->is_action_pressed("probe_jump"));
    headless::step(1.0 / 60.0);
    // After the probe was cleared in SetUp, the single stepped frame is the first to see the
    // press, so that frame reads pressed and just pressed.
    EXPECT_EQ(probe->frames, std::vector<std::string>{"PJ-"});
}

} // namespace
