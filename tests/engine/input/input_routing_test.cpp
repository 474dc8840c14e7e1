// The way of one input event: _input (last node first, until handled), the
// control under the pointer and the controls holding it as their mouse filters
// say, the unhandled callbacks, then picking of 2D areas and of 3D areas
// through the current camera.
#include "engine_test_environment.hpp"
#include "route_log.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/rectangle_shape2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A function-local static, so every test that logs routes or focus writes to this one list; each
// test clears it before the events it compares.
std::vector<std::string>& route_log() {
    static std::vector<std::string> log;
    return log;
}

namespace {

using namespace godot;
using Log = std::vector<std::string>;

// Logs "input_event" of the areas as "<area>:input_event".
class PickLogger : public Node {
    GDCLASS(PickLogger, Node)

public:
    // The signature follows Area2D's input_event arguments, which are ignored; only the fact that
    // picking happened is logged.
    void on_2d(Node*, const Ref<InputEvent>&, int64_t) { route_log().push_back("Area2D:input_event"); }
    void on_3d(Node*, const Ref<InputEvent>&, const Vector3&, const Vector3&, int64_t) {
        route_log().push_back("Area3D:input_event");
    }

    // Only mouse button events update local; any other event that reaches the control's gui_input
    // leaves the last position in place.
    void on_gui_input(const Ref<InputEvent>& p_event) {
        if (const auto* mouse = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
            local = mouse->get_position();
        }
    }
    Vector2 local;

protected:
    // The argument names match the signals' arguments, and binding is what lets the Callables in
    // SetUp and in the coordinates test find these methods by name.
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_gui_input", "event"), &PickLogger::on_gui_input);
        ClassDB::bind_method(D_METHOD("on_2d", "viewport", "event", "shape_idx"), &PickLogger::on_2d);
        ClassDB::bind_method(D_METHOD("on_3d", "camera", "event", "event_position", "normal", "shape_idx"),
                             &PickLogger::on_3d);
    }
};

// The scene: a node taking _input first (the last child), a node with the
// unhandled callbacks, a parent control at (0,0) 200x200 holding a child at
// (10,10) 50x50, an Area2D 40x40 around (500,300), and a camera at the origin
// looking at an Area3D box 5 units ahead; the screen's middle (576,324) shows it.
class InputRoutingTest : public ::testing::Test {
public:
    void SetUp() override {
        register_route_classes();
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<PickLogger>();
            registered = true;
        }
        route_log().clear();
        logger = memnew(PickLogger);
        headless::root()->add_child(logger);

        unhandled = make_node<RouteNode>("Unhandled");
        // Unhandled's own _input is turned off, so its entries come only from the unhandled,
        // shortcut and unhandled-key callbacks.
        unhandled->set_process_input(false);
        headless::root()->add_child(unhandled);
        unhandled->set_process_input(false);

        parent = make_node<RouteControl>("Parent");
        parent->set_size(Vector2(200, 200));
        // The child is added to the parent before the parent enters the tree, so its position
        // (10,10) is relative to the parent at (0,0).
        child = make_node<RouteControl>("Child");
        child->set_position(Vector2(10, 10));
        child->set_size(Vector2(50, 50));
        parent->add_child(child);
        headless::root()->add_child(parent);

        // The rectangle is centred on the area, so it covers x 480 to 520 and y 280 to 320;
        // (510,290) is inside it, and (300,20) is not.
        area2d = memnew(Area2D);
        area2d->set_position(Vector2(500, 300));
        auto* shape2d = memnew(CollisionShape2D);
        Ref<RectangleShape2D> rect;
        rect.instantiate();
        rect->set_size(Vector2(40, 40));
        shape2d->set_shape(rect);
        area2d->add_child(shape2d);
        headless::root()->add_child(area2d);
        area2d->connect("input_event", Callable(logger, "on_2d"));

        // The camera is left at the origin with its default orientation and made current, so the
        // box 5 units down -Z lies under the screen's middle, while (800,324) falls beside it.
        camera = memnew(Camera3D);
        headless::root()->add_child(camera);
        camera->make_current();
        area3d = memnew(Area3D);
        area3d->set_position(Vector3(0, 0, -5));
        auto* shape3d = memnew(CollisionShape3D);
        Ref<BoxShape3D> box;
        box.instantiate();
        box->set_size(Vector3(1, 1, 1));
        shape3d->set_shape(box);
        area3d->add_child(shape3d);
        headless::root()->add_child(area3d);
        area3d->connect("input_event", Callable(logger, "on_3d"));

        // First is added after every other node so that it is the last child; it turns off its
        // unhandled, shortcut and unhandled-key callbacks, so it only logs "First:input".
        first = make_node<RouteNode>("First");
        headless::root()->add_child(first);
        first->set_process_unhandled_input(false);
        first->set_process_shortcut_input(false);
        first->set_process_unhandled_key_input(false);
    }

    void TearDown() override {
        // The child control and the collision shapes are not listed because they go with their
        // parents.
        for (Node* n : std::initializer_list<Node*>{first, area3d, camera, area2d, parent, unhandled, logger}) {
            memdelete(n);
        }
        // One frame is stepped after the deletions, before any new scene is built.
        headless::step(1.0 / 60.0);
    }

    RouteNode* first = nullptr;
    RouteNode* unhandled = nullptr;
    RouteControl* parent = nullptr;
    RouteControl* child = nullptr;
    PickLogger* logger = nullptr;
    Area2D* area2d = nullptr;
    Camera3D* camera = nullptr;
    Area3D* area3d = nullptr;
};

// setup runs on a fresh scene, then a left press at `at` and one frame; expected is the whole log
// of that frame.
struct RouteCase {
    const char* what;
    std::function<void(InputRoutingTest&)> setup;
    Vector2 at;
    Log expected;
};

TEST_F(InputRoutingTest, EachEventTakesTheEnginesWay) {
    using F = Control::MouseFilter;
    // Returns a setup that sets the child's and the parent's filters, captured by value.
    auto filters = [](F p_child, F p_parent) {
        return [=](InputRoutingTest& t) {
            t.child->set_mouse_filter(p_child);
            t.parent->set_mouse_filter(p_parent);
        };
    };
    // Traced for (20,20), which is inside both controls: STOP on the child ends the event there;
    // PASS sends it on to the parent; PASS on both lets it fall through to _unhandled_input. An
    // area is picked only after the unhandled callbacks, and only if no control took the event and
    // no callback handled it.
    const RouteCase cases[] = {
        {"handled in _input",
         [](InputRoutingTest& t) { t.first->handles = "input"; },
         Vector2(20, 20),
         {"First:input"}},
        {"stopped by the control under the point",
         filters(Control::MOUSE_FILTER_STOP, Control::MOUSE_FILTER_STOP),
         Vector2(20, 20),
         {"First:input", "Child:gui_input:InputEventMouseButton"}},
        {"passed through to the parent",
         filters(Control::MOUSE_FILTER_PASS, Control::MOUSE_FILTER_STOP),
         Vector2(20, 20),
         {"First:input", "Child:gui_input:InputEventMouseButton", "Parent:gui_input:InputEventMouseButton"}},
        {"passed by both, then unhandled",
         filters(Control::MOUSE_FILTER_PASS, Control::MOUSE_FILTER_PASS),
         Vector2(20, 20),
         {"First:input", "Child:gui_input:InputEventMouseButton", "Parent:gui_input:InputEventMouseButton",
          "Unhandled:unhandled_input"}},
        {"accepted by a passing control",
         [](InputRoutingTest& t) {
             // Although the child passes events on, accepting in gui_input marks this one handled,
             // so neither the parent nor the unhandled callbacks see it.
             t.child->set_mouse_filter(Control::MOUSE_FILTER_PASS);
             t.child->accepts = true;
         },
         Vector2(20, 20),
         {"First:input", "Child:gui_input:InputEventMouseButton"}},
        {"an ignoring control is passed over",
         filters(Control::MOUSE_FILTER_IGNORE, Control::MOUSE_FILTER_STOP),
         Vector2(20, 20),
         {"First:input", "Parent:gui_input:InputEventMouseButton"}},
        {"a hidden control gets nothing",
         [](InputRoutingTest& t) { t.parent->hide(); },
         Vector2(20, 20),
         {"First:input", "Unhandled:unhandled_input"}},
        {"outside every control: unhandled",
         [](InputRoutingTest&) {},
         Vector2(300, 20),
         {"First:input", "Unhandled:unhandled_input"}},
        {"picked by an Area2D",
         [](InputRoutingTest&) {},
         Vector2(510, 290),
         {"First:input", "Unhandled:unhandled_input", "Area2D:input_event"}},
        {"a control above an area keeps it from picking",
         [](InputRoutingTest& t) { t.parent->set_size(Vector2(600, 400)); },
         Vector2(510, 290),
         {"First:input", "Parent:gui_input:InputEventMouseButton"}},
        {"handled in _unhandled_input: not picked",
         [](InputRoutingTest& t) { t.unhandled->handles = "unhandled_input"; },
         Vector2(510, 290),
         {"First:input", "Unhandled:unhandled_input"}},
        {"picked by an Area3D through the camera",
         [](InputRoutingTest&) {},
         Vector2(576, 324),
         {"First:input", "Unhandled:unhandled_input", "Area3D:input_event"}},
        {"an Area3D that is not ray-pickable",
         [](InputRoutingTest& t) { t.area3d->set_ray_pickable(false); },
         Vector2(576, 324),
         {"First:input", "Unhandled:unhandled_input"}},
        {"beside the Area3D",
         [](InputRoutingTest&) {},
         Vector2(800, 324),
         {"First:input", "Unhandled:unhandled_input"}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        // Each case builds its scene from scratch, so filters, sizes and handled flags from one
        // case never reach the next.
        SetUp();
        c.setup(*this);
        headless::press_mouse_button(c.at);
        headless::step(1.0 / 60.0);
        EXPECT_EQ(route_log(), c.expected);
        // The log is cleared before the release because only the press is compared; the release
        // just keeps the button from staying held into the next case.
        route_log().clear();
        headless::release_mouse_button(c.at);
        headless::step(1.0 / 60.0);
    }
}

TEST_F(InputRoutingTest, KeysReachTheShortcutAndUnhandledKeyCallbacks) {
    // An empty handles string lets the key pass every callback, in this order: shortcut, unhandled
    // key, then unhandled.
    unhandled->handles = "";
    headless::press_key(KEY_Q, U'q');
    headless::step(1.0 / 60.0);
    EXPECT_EQ(route_log(), (Log{"First:input", "Unhandled:shortcut_input", "Unhandled:unhandled_key_input",
                                "Unhandled:unhandled_input"}));
    route_log().clear();
    // Handling in _shortcut_input stops the release there, before the unhandled-key and unhandled
    // callbacks.
    unhandled->handles = "shortcut_input";
    headless::release_key(KEY_Q);
    headless::step(1.0 / 60.0);
    EXPECT_EQ(route_log(), (Log{"First:input", "Unhandled:shortcut_input"}));
}

TEST_F(InputRoutingTest, TheControlThatTookThePressKeepsTheMotionAndReleaseElsewhere) {
    // All four events are queued before the single step and are logged in the order they were
    // sent.
    headless::press_mouse_button(Vector2(20, 20));
    headless::move_mouse(Vector2(300, 300), Vector2(280, 280));
    headless::release_mouse_button(Vector2(300, 300));
    headless::move_mouse(Vector2(310, 300), Vector2(10, 0));
    headless::step(1.0 / 60.0);
    // The child took the press at (20,20), so it still gets the motion and the release at
    // (300,300), outside every control. The last motion, sent after the release, reaches no
    // control and ends up in _unhandled_input.
    EXPECT_EQ(route_log(), (Log{"First:input", "Child:gui_input:InputEventMouseButton", "First:input",
                                "Child:gui_input:InputEventMouseMotion", "First:input",
                                "Child:gui_input:InputEventMouseButton", "First:input", "Unhandled:unhandled_input"}));
}

TEST_F(InputRoutingTest, AControlSeesPositionsInItsOwnCoordinates) {
    child->connect("gui_input", Callable(logger, "on_gui_input"));
    headless::press_mouse_button(Vector2(25, 40));
    headless::step(1.0 / 60.0);
    // The child sits at (10,10), so (25,40) arrives as (25-10, 40-10) = (15,30), while the
    // viewport still reports (25,40).
    EXPECT_EQ(logger->local, Vector2(15, 30));
    EXPECT_EQ(headless::root()->get_mouse_position(), Vector2(25, 40));
    headless::release_mouse_button(Vector2(25, 40));
    headless::step(1.0 / 60.0);
}

} // namespace
