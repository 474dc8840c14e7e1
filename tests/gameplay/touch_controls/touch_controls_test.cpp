// The touch controls of the player character on their scene, driven by screen
// touches and drags injected into the headless engine's input pipeline.
#include "control/primary_combat_button.hpp"
#include "control/touch_event_listener.hpp"
#include "control/touch_screen_interface.hpp"

#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;

// SetUp instantiates this scene afresh for every test. Only touches still held could carry over to
// the next test, and TearDown lifts those.
constexpr const char* SCENE = "res://nodes/touch_screen_interface/touch_screen_interface.tscn";
// This is set before the scene is made, so the full-screen listener and the corner button lay out
// against it. The left half runs to x = 500 inclusive, as the half cases check.
const Vector2 SCREEN(1000, 600);
// The middle of the attack button on that screen (200 pixels wide, 60 from the lower right corner).
const Vector2 BUTTON(840, 440);

// Counts the attack signals of the touch controls.
class AttackRecorder : public Node {
    // AttackRecorder must be in ClassDB before memnew in SetUp. The static flag there registers it
    // once per process, since SetUp runs for every test.
    GDCLASS(AttackRecorder, Node)

public:
    // These are reached by name through the Callables made in SetUp, so the names bound below must
    // match the strings used there.
    void on_simple_attack() { ++simple; }
    void on_spin_attack() { ++spin; }

    // The counts start at zero in each test, because SetUp makes a new recorder every time.
    int simple = 0;
    int spin = 0;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_simple_attack"), &AttackRecorder::on_simple_attack);
        ClassDB::bind_method(D_METHOD("on_spin_attack"), &AttackRecorder::on_spin_attack);
    }
};

// Each test starts with the controls, their attack button and its inner circle looked up and
// checked non-null, and with the recorder connected to both attack signals.
class TouchControlsTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<AttackRecorder>();
            registered = true;
        }
        // The size is set before instantiation so the first layout already uses the 1000 x 600
        // screen.
        headless::set_screen_size(SCREEN);
        // cast_to gives null if the scene's root is not a TouchScreenInterface, and the assert
        // then ends the test.
        controls = Object::cast_to<TouchScreenInterface>(brondavel_test::instantiate_game_scene(SCENE));
        ASSERT_NE(controls, nullptr);
        add_to_root(controls);
        // These paths must match the scene's tree; SceneHoldsTheControlsTheCodeLooksUp checks the
        // same nodes.
        button = controls->get_node<PrimaryCombatButton>("PrimaryCombatButton");
        ASSERT_NE(button, nullptr);
        inner_circle = button->get_node<Sprite2D>("OuterCircle/InnerCircle");
        ASSERT_NE(inner_circle, nullptr);
        recorder = add_to_root(memnew(AttackRecorder));
        controls->connect("simple_attack", Callable(recorder, "on_simple_attack"));
        controls->connect("spin_attack", Callable(recorder, "on_spin_attack"));
        // One frame runs before the test body, so the nodes have processed once before the first
        // injected touch.
        headless::step();
    }

    // Indices 0 to 3 cover every finger the tests use, which is at most 0 to 2. The step lets the
    // releases be handled before the engine fixture tears down.
    void TearDown() override {
        // Lift every finger so that the next test starts without a held touch.
        for (int32_t index = 0; index < 4; ++index) {
            headless::touch_screen(index, Vector2(), false);
        }
        headless::step();
        EngineTest::TearDown();
    }

    // This injects the event and runs one frame, so the controls have handled it before the test
    // reads their state.
    static void touch(int32_t index, const Vector2& at, bool pressed) {
        headless::touch_screen(index, at, pressed);
        headless::step();
    }

    // relative is the motion reported with the drag, and the right half hands it out unchanged.
    // The stick directions come from the position alone.
    static void drag(int32_t index, const Vector2& at, const Vector2& relative) {
        headless::drag_on_screen(index, at, relative);
        headless::step();
    }

    TouchScreenInterface* controls = nullptr;
    PrimaryCombatButton* button = nullptr;
    Sprite2D* inner_circle = nullptr;
    AttackRecorder* recorder = nullptr;
};

TEST_F(TouchControlsTest, SceneHoldsTheControlsTheCodeLooksUp) {
    auto* listener = controls->get_node<TouchEventListener>("TouchEventListener");
    ASSERT_NE(listener, nullptr);
    // The listener covers the screen; the button sits 60 pixels off the lower right corner.
    EXPECT_EQ(listener->get_global_rect(), Rect2(Vector2(), SCREEN));
    // The button's 200 x 200 rect centred on (840, 440) spans x 740 to 940 and y 340 to 540. That
    // leaves 60 pixels to the right and bottom edges of the 1000 x 600 screen.
    EXPECT_EQ(button->get_global_rect(), Rect2(BUTTON - Vector2(100, 100), Vector2(200, 200)));
    EXPECT_NE(button->get_node<Sprite2D>("OuterCircle"), nullptr);
    // The controls run neither per-frame processing nor _input; only the button processes each
    // frame.
    EXPECT_FALSE(controls->is_processing());
    EXPECT_FALSE(controls->is_processing_input());
    EXPECT_TRUE(button->is_processing());
    EXPECT_FALSE(inner_circle->is_visible());
    // Loading the scene and running the first frame raised no engine error.
    EXPECT_EQ(headless::engine_error_count(), 0u);
}

struct HalfCase {
    float x;
    bool left;
};

TEST_F(TouchControlsTest, TouchCountsOnTheHalfItPressed) {
    // x = 500 counts as left and 501 as right, so the middle pixel belongs to the left half. Each
    // release of finger 0 clears both holds.
    const HalfCase cases[] = {{0, true}, {499, true}, {500, true}, {501, false}, {700, false}, {999, false}};
    for (const HalfCase& c : cases) {
        SCOPED_TRACE(c.x);
        touch(0, Vector2(c.x, 100), true);
        EXPECT_EQ(controls->is_holding_from_window_left(), c.left);
        EXPECT_EQ(controls->is_holding_from_window_right(), !c.left);
        touch(0, Vector2(c.x, 100), false);
        EXPECT_FALSE(controls->is_holding_from_window_left());
        EXPECT_FALSE(controls->is_holding_from_window_right());
    }
}

TEST_F(TouchControlsTest, HalvesFollowTheScreenSize) {
    // With a 1400-pixel screen the middle moves to 700, so x = 650 is on the left. Back at 1000
    // the same x is on the right, so the controls follow a size change between touches.
    headless::set_screen_size(Vector2(1400, 600));
    touch(0, Vector2(650, 100), true);
    EXPECT_TRUE(controls->is_holding_from_window_left());
    touch(0, Vector2(650, 100), false);
    headless::set_screen_size(SCREEN);
    touch(0, Vector2(650, 100), true);
    EXPECT_TRUE(controls->is_holding_from_window_right());
}

// The stick is the unit vector from the finger back to its press point. For example, a finger 30
// right and 40 down of (200, 300) gives (-30, -40) / 50 = (-0.6, -0.8).
TEST_F(TouchControlsTest, StickPointsFromTheFingerBackToItsPressPoint) {
    const Vector2 press(200, 300);
    touch(0, press, true);
    struct StickCase {
        Vector2 finger;
        Vector2 expected;
    };
    // At (800, 300) the vector is (-600, 0), which gives (-1, 0): the half is fixed at the press,
    // not by where the finger is now. The press point itself gives a zero vector.
    const StickCase cases[] = {
        {press + Vector2(30, 40), Vector2(-0.6f, -0.8f)},
        {press + Vector2(0, -90), Vector2(0, 1)},
        {press + Vector2(-5, 0), Vector2(1, 0)},
        // Across the middle: still the left stick.
        {Vector2(800, 300), Vector2(-1, 0)},
        // Back on the press point: the stick stands.
        {press, Vector2(0, 0)},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.finger.x);
        // The (3, 0) motion is the same in every case, so each expected direction follows from the
        // finger position alone.
        drag(0, c.finger, Vector2(3, 0));
        EXPECT_NEAR(controls->get_displacement_left_direction().x, c.expected.x, 1e-6);
        EXPECT_NEAR(controls->get_displacement_left_direction().y, c.expected.y, 1e-6);
        EXPECT_TRUE(controls->is_holding_from_window_left());
        EXPECT_FALSE(controls->is_holding_from_window_right());
        // A finger steering the left stick leaves the right stick at zero.
        EXPECT_EQ(controls->get_displacement_right_direction(), Vector2());
    }
}

// Dragging needs more than one pixel on one axis. (1, 1) does not count even though its length is
// over one, while (-1.5, 0) and (0, 1.5) do.
TEST_F(TouchControlsTest, CameraDragCountsBeyondOnePixelAndIsUsedOnce) {
    touch(1, Vector2(700, 200), true);
    struct DragCase {
        Vector2 relative;
        bool dragging;
    };
    const DragCase cases[] = {
        {Vector2(5, -3), true},   {Vector2(1, 1), false},     {Vector2(-1.5f, 0), true},
        {Vector2(0, 1.5f), true}, {Vector2(0.5f, -1), false}, {Vector2(-20, 0), true},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.relative.x);
        drag(1, Vector2(710, 200), c.relative);
        // Each drag replaces the relative motion rather than adding to it, and the motion is
        // stored even below the threshold.
        EXPECT_EQ(controls->get_relative_right_direction(), c.relative);
        EXPECT_EQ(controls->is_dragging_from_window_right(), c.dragging);
        EXPECT_FALSE(controls->is_dragging_from_window_left());
    }
    drag(1, Vector2(720, 200), Vector2(8, 2));
    // The reader resets the motion once it has used it; this ends the drag but not the hold of
    // finger 1.
    controls->reset_relative_right_direction();
    EXPECT_FALSE(controls->is_dragging_from_window_right());
    EXPECT_TRUE(controls->is_holding_from_window_right());
}

// A press on the right half by another finger clears the motion that finger 0 made, and so does
// finger 0's own release.
TEST_F(TouchControlsTest, PressAndReleaseClearTheDragMotion) {
    touch(0, Vector2(700, 200), true);
    drag(0, Vector2(720, 200), Vector2(20, 0));
    touch(1, Vector2(800, 300), true);
    EXPECT_EQ(controls->get_relative_right_direction(), Vector2());
    drag(0, Vector2(740, 200), Vector2(20, 0));
    touch(0, Vector2(740, 200), false);
    EXPECT_EQ(controls->get_relative_right_direction(), Vector2());
    // The second finger still holds the right half.
    EXPECT_TRUE(controls->is_holding_from_window_right());
    drag(1, Vector2(790, 300), Vector2(-10, 0));
    EXPECT_TRUE(controls->is_dragging_from_window_right());
    touch(1, Vector2(790, 300), false);
    // The right half stops being held only once its last finger is lifted.
    EXPECT_FALSE(controls->is_holding_from_window_right());
}

// The stick kept its last direction after the release, and a new press
// walked the character that way at full speed until the first drag.
TEST_F(TouchControlsTest, PressAndReleaseClearTheStickDirection) {
    // Dragging 50 up from (200, 300) gives (0, 50) / 50 = (0, 1).
    touch(0, Vector2(200, 300), true);
    drag(0, Vector2(200, 250), Vector2(0, -50));
    ASSERT_EQ(controls->get_displacement_left_direction(), Vector2(0, 1));
    touch(0, Vector2(200, 250), false);
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2());
    // A new press starts with no direction until its first drag: (300, 300) against (350, 300)
    // gives (-1, 0).
    touch(0, Vector2(300, 300), true);
    EXPECT_TRUE(controls->is_holding_from_window_left());
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2());
    drag(0, Vector2(350, 300), Vector2(50, 0));
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2(-1, 0));
    // A finger pressed and released on the right half takes nothing from the left's stick.
    touch(1, Vector2(700, 300), true);
    // The right half has its own stick: (700, 300) against (700, 280) gives (0, 20) / 20 = (0, 1).
    drag(1, Vector2(700, 280), Vector2(0, -20));
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2(-1, 0));
    EXPECT_EQ(controls->get_displacement_right_direction(), Vector2(0, 1));
    touch(1, Vector2(700, 280), false);
    EXPECT_EQ(controls->get_displacement_right_direction(), Vector2());
}

// Any press or release on the left half cleared the stick: a second finger's
// tap while the stick finger held still stopped the character until the stick
// finger moved again. Only the finger that steers a stick clears it.
TEST_F(TouchControlsTest, AnotherFingersTouchesLeaveTheStickAsItIs) {
    // Each step is one injected event; relative is read only for DRAG.
    struct Step {
        enum Kind { PRESS, RELEASE, DRAG } kind;
        int32_t index;
        Vector2 at;
        Vector2 relative = Vector2();
    };
    struct StickCase {
        const char* name;
        std::vector<Step> steps;
        Vector2 left;
        Vector2 right = Vector2();
    };
    // (300, 400) lies on the left half, away from the stick finger's press point.
    const Vector2 second(300, 400);
    // The stick belongs to whichever finger dragged on the left half last, measured from that
    // finger's own press. Finger 1 pressed at (300, 400) and dragged to (350, 400) gives (-1, 0).
    // Only that finger's press or release clears the stick, and finger 0 pressing again without a
    // release clears its own.
    const StickCase cases[] = {
        {"a second finger taps the left half", {{Step::PRESS, 1, second}, {Step::RELEASE, 1, second}}, Vector2(0, 1)},
        {"a second finger holds the left half", {{Step::PRESS, 1, second}}, Vector2(0, 1)},
        {"a second finger taps the right half",
         {{Step::PRESS, 1, Vector2(700, 300)}, {Step::RELEASE, 1, Vector2(700, 300)}},
         Vector2(0, 1)},
        {"a second finger drags on the right half and lifts",
         {{Step::PRESS, 1, Vector2(700, 300)},
          {Step::DRAG, 1, Vector2(700, 280), Vector2(0, -20)},
          {Step::RELEASE, 1, Vector2(700, 280)}},
         Vector2(0, 1)},
        {"a second finger taps the left half twice",
         {{Step::PRESS, 1, second},
          {Step::RELEASE, 1, second},
          {Step::PRESS, 2, second + Vector2(40, 0)},
          {Step::RELEASE, 2, second + Vector2(40, 0)}},
         Vector2(0, 1)},
        {"the stick finger lifts", {{Step::RELEASE, 0, Vector2(200, 250)}}, Vector2()},
        {"the stick finger lifts after a second finger's tap",
         {{Step::PRESS, 1, second}, {Step::RELEASE, 1, second}, {Step::RELEASE, 0, Vector2(200, 250)}},
         Vector2()},
        {"the stick finger presses again without a release between", {{Step::PRESS, 0, Vector2(250, 300)}}, Vector2()},
        {"a second finger's drag steers the stick",
         {{Step::PRESS, 1, second}, {Step::DRAG, 1, second + Vector2(50, 0), Vector2(50, 0)}},
         Vector2(-1, 0)},
        {"the first finger's release leaves the stick to the second",
         {{Step::PRESS, 1, second},
          {Step::DRAG, 1, second + Vector2(50, 0), Vector2(50, 0)},
          {Step::RELEASE, 0, Vector2(200, 250)}},
         Vector2(-1, 0)},
        {"the second finger's release clears the stick it steers",
         {{Step::PRESS, 1, second},
          {Step::DRAG, 1, second + Vector2(50, 0), Vector2(50, 0)},
          {Step::RELEASE, 1, second + Vector2(50, 0)}},
         Vector2()},
    };
    // Every case starts from the same stick of (0, 1), pressed at (200, 300) and dragged to (200,
    // 250).
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stick finger pressed and dragged up, then held still.
        touch(0, Vector2(200, 300), true);
        drag(0, Vector2(200, 250), Vector2(0, -50));
        ASSERT_EQ(controls->get_displacement_left_direction(), Vector2(0, 1));
        for (const Step& step : c.steps) {
            if (step.kind == Step::DRAG) {
                drag(step.index, step.at, step.relative);
            } else {
                touch(step.index, step.at, step.kind == Step::PRESS);
            }
        }
        EXPECT_EQ(controls->get_displacement_left_direction(), c.left);
        EXPECT_EQ(controls->get_displacement_right_direction(), c.right);
        // Fingers 0 to 2 are lifted so the next case starts with none held; the asserts stop the
        // loop if a direction survives.
        for (int32_t index = 0; index < 3; ++index) {
            touch(index, Vector2(), false);
        }
        ASSERT_EQ(controls->get_displacement_left_direction(), Vector2());
        ASSERT_EQ(controls->get_displacement_right_direction(), Vector2());
    }
}

TEST_F(TouchControlsTest, BothHalvesAtOnce) {
    // Both halves are held and dragged in the same frames. The left half's relative motion stays
    // raw at (0, -50), next to its stick direction (0, 1).
    touch(0, Vector2(100, 300), true);
    touch(1, Vector2(700, 300), true);
    drag(0, Vector2(100, 250), Vector2(0, -50));
    drag(1, Vector2(706, 300), Vector2(6, 0));
    EXPECT_TRUE(controls->is_dragging_from_window_left());
    EXPECT_TRUE(controls->is_dragging_from_window_right());
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2(0, 1));
    EXPECT_EQ(controls->get_relative_left_direction(), Vector2(0, -50));
    EXPECT_EQ(controls->get_relative_right_direction(), Vector2(6, 0));
}

// Finger 7 was never pressed, so its drag is dropped. The event goes straight to on_input_event,
// so no frame is needed.
TEST_F(TouchControlsTest, DragOfAnUnknownFingerIsIgnored) {
    Ref<InputEventScreenDrag> event;
    event.instantiate();
    event->set_index(7);
    event->set_position(Vector2(300, 300));
    event->set_relative(Vector2(30, 30));
    controls->on_input_event(event);
    EXPECT_EQ(controls->get_relative_left_direction(), Vector2());
    EXPECT_EQ(controls->get_relative_right_direction(), Vector2());
    EXPECT_EQ(controls->get_displacement_left_direction(), Vector2());
    EXPECT_EQ(controls->get_displacement_right_direction(), Vector2());
}

// The press on the button charges it and does not count as a right-half hold, even though x = 840
// is on the right half. The press frame and 20 more grow the circle 21 times by 0.01, to 0.21.
// Releasing before full gives one simple attack.
TEST_F(TouchControlsTest, TapOnTheButtonIsASwingAndNoCameraTouch) {
    touch(0, BUTTON, true);
    EXPECT_TRUE(button->is_charging());
    EXPECT_FALSE(controls->is_holding_from_window_right());
    headless::run_frames(20);
    EXPECT_NEAR(inner_circle->get_scale().x, 0.21f, 1e-4);
    touch(0, BUTTON, false);
    EXPECT_EQ(recorder->simple, 1);
    EXPECT_EQ(recorder->spin, 0);
    EXPECT_FALSE(button->is_charging());
}

// After the release the scale shrinks by 0.01 a frame while it is positive, then stays put.
TEST_F(TouchControlsTest, CircleShrinksAfterATapAndHidesBelowATenth) {
    touch(0, BUTTON, true);
    headless::run_frames(29);
    touch(0, BUTTON, false);
    const float after_release = inner_circle->get_scale().x;
    // Thirty frames of growth, then the release frame already shrinks.
    EXPECT_NEAR(after_release, 0.29f, 1e-4);
    EXPECT_TRUE(inner_circle->is_visible());
    float previous = after_release;
    bool hidden = false;
    // Forty frames cover the 29 needed to shrink from 0.29 to zero, so the loop also sees the
    // scale stop changing.
    for (int frame = 0; frame < 40; ++frame) {
        headless::step();
        const float now = inner_circle->get_scale().x;
        if (previous > 0) {
            EXPECT_NEAR(now, previous - 0.01f, 1e-6);
        } else {
            EXPECT_EQ(now, previous);
        }
        // Visibility follows the scale the frame started with.
        EXPECT_EQ(inner_circle->is_visible(), previous >= 0.099999994f);
        hidden = hidden || !inner_circle->is_visible();
        previous = now;
    }
    EXPECT_TRUE(hidden);
    EXPECT_LE(previous, 0.0f);
    // Shrinking emits no further attack.
    EXPECT_EQ(recorder->simple, 1);
}

// Held to full charge, the button fires one spin, resets the circle to zero and stops charging;
// the release that follows emits nothing.
TEST_F(TouchControlsTest, HoldingUntilFullSpinsOnceAndTheReleaseDoesNothing) {
    touch(0, BUTTON, true);
    // Frames run until the spin signal arrives, with 10.0 as the limit passed to run_until.
    const bool spun = headless::run_until([this] { return recorder->spin > 0; }, 10.0);
    ASSERT_TRUE(spun);
    EXPECT_EQ(inner_circle->get_scale(), Vector2(0, 0));
    EXPECT_TRUE(button->is_spin_attack_fired());
    EXPECT_FALSE(button->is_charging());
    // 150 more frames with the finger down add no second spin.
    headless::run_frames(150);
    touch(0, BUTTON, false);
    EXPECT_EQ(recorder->spin, 1);
    EXPECT_EQ(recorder->simple, 0);
    // The next press starts over.
    touch(0, BUTTON, true);
    EXPECT_TRUE(button->is_charging());
    EXPECT_FALSE(button->is_spin_attack_fired());
    touch(0, BUTTON, false);
    EXPECT_EQ(recorder->simple, 1);
}

// Builds the name that class_methods lists for a method bound through FunctionNameResolver. For
// example: T = PrimaryCombatButton, the event parameters and member on_input_event.
std::string resolver_name(const std::string& cls, const std::string& parameters, const std::string& member) {
    return "static constexpr const char* FunctionNameResolver::resolve() [with T = " + cls + "; void (T::* Method)" +
           parameters + " = &" + cls + "::" + member + "]";
}

// Only the relative order of the four names in the engine's class list is checked, so other
// classes may come between them. None of the three controls is a runtime class, the listener binds
// no method, and the method lists below must match in order.
TEST(TouchControlsRegistration, ClassesRegisterLastWithTheirBoundNames) {
    brondavel_test::start_engine();
    const std::vector<std::string> order = {"VoiceChat", "TouchEventListener", "TouchScreenInterface",
                                            "PrimaryCombatButton"};
    std::vector<std::string> registered;
    for (const auto& summary : headless::classes()) {
        if (std::find(order.begin(), order.end(), summary.name) != order.end()) {
            registered.push_back(summary.name);
        }
    }
    EXPECT_EQ(registered, order);
    for (const char* name : {"TouchEventListener", "TouchScreenInterface", "PrimaryCombatButton"}) {
        const auto summary = headless::class_summary(name);
        EXPECT_EQ(summary.parent, "Control") << name;
        EXPECT_FALSE(summary.runtime) << name;
    }
    EXPECT_TRUE(headless::class_methods("TouchEventListener").empty());
    const std::string event = "(const godot::Ref<godot::InputEvent>&)";
    EXPECT_EQ(headless::class_methods("TouchScreenInterface"),
              (std::vector<std::string>{resolver_name("TouchScreenInterface", "()", "emit_simple_attack"),
                                        resolver_name("TouchScreenInterface", "()", "emit_spin_attack"),
                                        resolver_name("TouchScreenInterface", "()", "on_screen_size_changed"),
                                        resolver_name("TouchScreenInterface", event, "on_input_event")}));
    EXPECT_EQ(headless::class_methods("PrimaryCombatButton"),
              (std::vector<std::string>{resolver_name("PrimaryCombatButton", event, "on_input_event")}));
}

} // namespace
