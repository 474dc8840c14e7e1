// Touches made from the mouse and mouse events made from touches, as the
// project's input_devices/pointing settings say: the made event goes first.
#include "engine_test_environment.hpp"
#include "route_log.hpp"

#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

// Logs the class and device of every event reaching _input.
class EventClassLogger : public Node {
    GDCLASS(EventClassLogger, Node)

public:
    void _input(const Ref<InputEvent>& p_event) override {
        // The class name is turned into a std::string, and events carrying the emulation device id
        // get "(emulated)" added, so a logged entry shows whether a device sent the event or
        // emulation made it.
        std::string entry = String(p_event->get_class()).utf8().get_data();
        if (p_event->get_device() == InputEvent::DEVICE_ID_EMULATION) {
            entry += "(emulated)";
        }
        route_log().push_back(entry);
    }

protected:
    static void _bind_methods() {}
};

// The two flags are handed to set_pointer_emulation before inject runs, once per case.
struct EmulationCase {
    const char* what;
    bool touch_from_mouse;
    bool mouse_from_touch;
    std::function<void()> inject;
    Log expected;
};

TEST(PointerEmulationTest, TheSettingsMakeTheOtherPointersEvents) {
    // Registration lasts for the whole process, so the static flag keeps it to the first run.
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<EventClassLogger>();
        registered = true;
    }
    auto* logger = memnew(EventClassLogger);
    headless::root()->add_child(logger);
    const Vector2 at(40, 40);
    auto tap = [at] { headless::touch_screen(0, at, true); };
    // Finger index 1; the case below expects no emulated mouse event from it.
    auto second_finger = [at] { headless::touch_screen(1, at, true); };
    auto drag = [at] { headless::drag_on_screen(0, at, Vector2(1, 0)); };
    auto press = [at] { headless::press_mouse_button(at); };
    auto right = [at] { headless::press_mouse_button(at, MOUSE_BUTTON_RIGHT); };
    // A press followed by a motion with the button still held, which the case below turns into an
    // emulated touch and then an emulated drag.
    auto held_motion = [at] {
        headless::press_mouse_button(at);
        headless::move_mouse(at + Vector2(5, 0), Vector2(5, 0));
    };
    // Read "false, true" as no touch from the mouse and mouse from touch, the pair the "by
    // default" cases use. Only the left button makes a touch: a right click gives just the mouse
    // event. A motion whose mask names the left button emulates a drag even with no press in the
    // same case. With both flags on, the emulated mouse event from a tap is not turned back into a
    // touch.
    const EmulationCase cases[] = {
        {"a touch by default", false, true, tap, {"InputEventMouseButton(emulated)", "InputEventScreenTouch"}},
        {"a second finger makes no click", false, true, second_finger, {"InputEventScreenTouch"}},
        {"a drag by default", false, true, drag, {"InputEventMouseMotion(emulated)", "InputEventScreenDrag"}},
        {"a click by default", false, true, press, {"InputEventMouseButton"}},
        {"a touch without mouse emulation", false, false, tap, {"InputEventScreenTouch"}},
        {"a click with touch emulation",
         true,
         true,
         press,
         {"InputEventScreenTouch(emulated)", "InputEventMouseButton"}},
        {"a right click with touch emulation", true, true, right, {"InputEventMouseButton"}},
        {"a held motion with touch emulation",
         true,
         false,
         held_motion,
         {"InputEventScreenTouch(emulated)", "InputEventMouseButton", "InputEventScreenDrag(emulated)",
          "InputEventMouseMotion"}},
        {"a motion naming the left button",
         true,
         false,
         [at] { headless::move_mouse(at, Vector2(1, 0), MOUSE_BUTTON_MASK_LEFT); },
         {"InputEventScreenDrag(emulated)", "InputEventMouseMotion"}},
        {"a touch with both: no loop", true, true, tap, {"InputEventMouseButton(emulated)", "InputEventScreenTouch"}},
    };
    for (const EmulationCase& c : cases) {
        SCOPED_TRACE(c.what);
        route_log().clear();
        headless::set_pointer_emulation(c.touch_from_mouse, c.mouse_from_touch);
        c.inject();
        headless::step(1.0 / 60.0);
        EXPECT_EQ(route_log(), c.expected);
        // Let go of what was pressed, quietly.
        headless::set_pointer_emulation(false, false);
        // Both buttons and both fingers are released whatever the case pressed, so the next case
        // starts with nothing held.
        headless::release_mouse_button(at);
        headless::release_mouse_button(at, MOUSE_BUTTON_RIGHT);
        headless::touch_screen(0, at, false);
        headless::touch_screen(1, at, false);
        headless::step(1.0 / 60.0);
    }
    // Back to the default pair, so later tests see a tap emulate the mouse.
    headless::set_pointer_emulation(false, true);
    memdelete(logger);
}

TEST(PointerEmulationTest, ATapClicksAButtonThroughTheEmulatedMouse) {
    auto* control = make_node<Control>("Target");
    control->set_size(Vector2(100, 100));
    control->set_focus_mode(Control::FOCUS_CLICK);
    headless::root()->add_child(control);
    // The tap only reaches the control as an emulated mouse click, which needs mouse-from-touch
    // emulation on, and (50,50) lies inside the 100x100 control.
    headless::tap(Vector2(50, 50));
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(control->has_focus());
    memdelete(control);
}

} // namespace

namespace {

// An empty optional means the key is absent from the file; valid says whether read_project is
// expected to return a project at all.
struct PointingSettingsCase {
    const char* what;
    const char* section; // the project's [input_devices] lines
    std::optional<bool> touch_from_mouse;
    std::optional<bool> mouse_from_touch;
    bool valid;
};

TEST(PointerEmulationTest, TheProjectSaysWhichPointersAreEmulated) {
    const PointingSettingsCase cases[] = {
        {"left out", "", std::nullopt, std::nullopt, true},
        {"both set", "pointing/emulate_touch_from_mouse=true\npointing/emulate_mouse_from_touch=false\n", true, false,
         true},
        {"not a bool", "pointing/emulate_touch_from_mouse=1\n", std::nullopt, std::nullopt, false},
    };
    for (const PointingSettingsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new temporary folder for each case, so each case's project.godot is read on its own.
        brondavel_test::TempDir folder("brondavel-pointing");
        // The case's lines are appended right after the [input_devices] header, so an empty
        // section leaves that header with no keys.
        folder.write("project.godot", std::string("config_version=5\n\n[application]\n\n"
                                                  "config/name=\"Pointing\"\n\n[input_devices]\n\n") +
                                          c.section);
        std::string error;
        const std::optional<headless::ProjectSettingsFile> project = headless::read_project(folder.path(), error);
        // On a mismatch, ASSERT ends the test with read_project's error message and does not try
        // to read the other cases.
        ASSERT_EQ(project.has_value(), c.valid) << error;
        if (project) {
            EXPECT_EQ(project->emulate_touch_from_mouse, c.touch_from_mouse);
            EXPECT_EQ(project->emulate_mouse_from_touch, c.mouse_from_touch);
        } else {
            // A value of 1 is rejected instead of being read as true, and the error names the key
            // and the type it needs.
            EXPECT_NE(error.find("emulate_touch_from_mouse must be a bool"), std::string::npos) << error;
        }
    }
}

} // namespace
