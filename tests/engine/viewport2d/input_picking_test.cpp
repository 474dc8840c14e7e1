// Input picking: screen touches, drags and mouse buttons inside a pickable
// Area2D's shapes arrive as "input_event" (viewport, event, shape index) in the
// next physics frame; other events, other places and handled events do not.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/rectangle_shape2d.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/math.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;

// Records "<area>:<event class>:<shape index>" for every input_event it gets.
class PickRecorder : public Node {
    GDCLASS(PickRecorder, Node)

public:
    void on_input_event(Node* p_viewport, const Ref<InputEvent>& p_event, int64_t p_shape_idx) {
        viewport = p_viewport;
        picks.push_back(std::string(String(p_event->get_class()).utf8().get_data()) + ":" +
                        std::to_string(p_shape_idx));
    }
    std::vector<std::string> picks;
    Node* viewport = nullptr;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_input_event", "viewport", "event", "shape_idx"),
                             &PickRecorder::on_input_event);
    }
};

// Handles every event in _input, so nothing is left for picking.
class InputEater : public Node {
    GDCLASS(InputEater, Node)

public:
    void _input(const Ref<InputEvent>&) override { get_viewport()->set_input_as_handled(); }

protected:
    static void _bind_methods() {}
};

Ref<InputEvent> touch(const Vector2& p_at) {
    Ref<InputEventScreenTouch> e;
    e.instantiate();
    e->set_position(p_at);
    e->set_pressed(true);
    return e;
}

Ref<InputEvent> drag(const Vector2& p_at) {
    Ref<InputEventScreenDrag> e;
    e.instantiate();
    e->set_position(p_at);
    return e;
}

Ref<InputEvent> click(const Vector2& p_at) {
    Ref<InputEventMouseButton> e;
    e.instantiate();
    e->set_button_index(MOUSE_BUTTON_LEFT);
    e->set_position(p_at);
    e->set_pressed(true);
    return e;
}

Ref<InputEvent> key(const Vector2&) {
    Ref<InputEventKey> e;
    e.instantiate();
    e->set_pressed(true);
    return e;
}

class InputPickingTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<PickRecorder>();
            ClassDB::register_class<InputEater>();
            registered = true;
        }
        // Touches alone: no mouse events made from them.
        headless::set_pointer_emulation(false, false);
        // An area at (200, 100) turned a quarter and doubled: a 40x20 rectangle
        // (80 tall, 40 wide on screen), then a disabled shape, then a circle of
        // radius 10 (20 on screen) placed 50 to the area's right (100 down on screen).
        area = memnew(Area2D);
        area->set_name("Button");
        area->set_position(Vector2(200, 100));
        area->set_rotation(static_cast<real_t>(Math::PI / 2));
        area->set_scale(Vector2(2, 2));
        add_shape(rectangle(Vector2(40, 20)), Vector2(), false);
        add_shape(rectangle(Vector2(1000, 1000)), Vector2(), true);
        Ref<CircleShape2D> circle;
        circle.instantiate();
        circle->set_radius(10);
        add_shape(circle, Vector2(50, 0), false);
        recorder = memnew(PickRecorder);
        headless::root()->add_child(recorder);
        headless::root()->add_child(area);
        area->connect("input_event", Callable(recorder, "on_input_event"));
    }
    void TearDown() override {
        memdelete(area);
        memdelete(recorder);
        headless::clear_engine_messages();
        headless::set_pointer_emulation(false, true);
    }

    static Ref<Shape2D> rectangle(const Vector2& p_size) {
        Ref<RectangleShape2D> r;
        r.instantiate();
        r->set_size(p_size);
        return r;
    }
    void add_shape(const Ref<Shape2D>& p_shape, const Vector2& p_position, bool p_disabled) {
        auto* shape = memnew(CollisionShape2D);
        shape->set_shape(p_shape);
        shape->set_position(p_position);
        shape->set_disabled(p_disabled);
        area->add_child(shape);
    }
    // Injects the event and runs one frame with one physics step.
    void send(const Ref<InputEvent>& p_event) {
        headless::inject_event(p_event);
        headless::step(1.0 / 60.0);
    }

    Area2D* area = nullptr;
    PickRecorder* recorder = nullptr;
};

struct PickCase {
    const char* what;
    std::function<Ref<InputEvent>(const Vector2&)> event;
    Vector2 at;
    const char* pick; // "" when the area gets nothing
};

class InputPickingTableTest : public InputPickingTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(InputPickingTableTest, WhatTheAreaGets) {
    const PickCase& c = GetParam();
    send(c.event(c.at));
    const std::vector<std::string> expected = *c.pick ? std::vector<std::string>{c.pick} : std::vector<std::string>{};
    EXPECT_EQ(recorder->picks, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Picks, InputPickingTableTest,
    ::testing::Values(PickCase{"a touch at the centre", touch, Vector2(200, 100), "InputEventScreenTouch:0"},
                      PickCase{"a touch inside the turned rectangle", touch, Vector2(181, 139),
                               "InputEventScreenTouch:0"},
                      PickCase{"a touch where the unturned rectangle would be", touch, Vector2(239, 100), ""},
                      PickCase{"a click in the circle, numbered after the disabled shape", click, Vector2(205, 200),
                               "InputEventMouseButton:2"},
                      PickCase{"a click just outside the circle", click, Vector2(200, 221), ""},
                      PickCase{"a drag over the rectangle", drag, Vector2(200, 60), "InputEventScreenDrag:0"},
                      PickCase{"a key has no place", key, Vector2(200, 100), ""}));

TEST_F(InputPickingTest, TheEventArrivesInTheNextPhysicsFrameWithTheViewport) {
    headless::inject_event(touch(Vector2(200, 100)));
    headless::step(1.0 / 240.0); // a frame too short for a physics step
    EXPECT_TRUE(recorder->picks.empty());
    headless::step(1.0 / 60.0);
    EXPECT_EQ(recorder->picks, std::vector<std::string>{"InputEventScreenTouch:0"});
    EXPECT_EQ(recorder->viewport, headless::root());
}

TEST_F(InputPickingTest, AnAreaThatIsNotPickableOrHasNoLayerGetsNothing) {
    area->set_pickable(false);
    send(touch(Vector2(200, 100)));
    area->set_pickable(true);
    area->set_collision_layer(0);
    send(touch(Vector2(200, 100)));
    EXPECT_TRUE(recorder->picks.empty());
}

TEST_F(InputPickingTest, AnEventHandledByANodeIsNotPicked) {
    InputEater* eater = memnew(InputEater);
    headless::root()->add_child(eater);
    eater->set_process_input(true);
    send(touch(Vector2(200, 100)));
    EXPECT_TRUE(recorder->picks.empty());
    memdelete(eater);
}

} // namespace
