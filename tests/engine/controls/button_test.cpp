// Buttons: the pressed state of toggle buttons and when "toggled" fires on programmatic sets.
#include "control_signal_recorder.hpp"
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

using ButtonTest = ControlSignalTest;

struct PressCase {
    const char* name;
    const char* class_name;
    bool toggle_mode;
    bool disabled;
    bool pressed_before;
    std::function<void(BaseButton*)> change;
    bool expected_pressed;
    Log expected_log;
};

// No programmatic set emits "pressed": the engine emits it for the user's press alone.
TEST_F(ButtonTest, ProgrammaticSetsEmitToggledOnlyOnAChange) {
    auto press = [](BaseButton* b) { b->set_pressed(true); };
    auto release = [](BaseButton* b) { b->set_pressed(false); };
    auto press_quietly = [](BaseButton* b) { b->set_pressed_no_signal(true); };
    auto release_quietly = [](BaseButton* b) { b->set_pressed_no_signal(false); };
    const PressCase cases[] = {
        {"plain button ignores set_pressed", "Button", false, false, false, press, false, {}},
        {"plain button ignores set_pressed_no_signal", "Button", false, false, false, press_quietly, false, {}},
        {"toggle press", "Button", true, false, false, press, true, {"toggled:true"}},
        {"toggle release", "Button", true, false, true, release, false, {"toggled:false"}},
        {"toggle press when pressed", "Button", true, false, true, press, true, {}},
        {"toggle press without signal", "Button", true, false, false, press_quietly, true, {}},
        {"toggle release without signal", "Button", true, false, true, release_quietly, false, {}},
        {"disabled toggle is set by code", "Button", true, true, false, press, true, {"toggled:true"}},
        {"leaving toggle mode releases",
         "Button",
         true,
         false,
         true,
         [](BaseButton* b) { b->set_toggle_mode(false); },
         false,
         {"toggled:false"}},
        {"property button_pressed",
         "Button",
         true,
         false,
         false,
         [](BaseButton* b) { b->set("button_pressed", true); },
         true,
         {"toggled:true"}},
        {"check button press", "CheckButton", true, false, false, press, true, {"toggled:true"}},
        {"check button release", "CheckButton", true, false, true, release, false, {"toggled:false"}},
        {"check button same state", "CheckButton", true, false, false, release, false, {}},
        {"check button without signal", "CheckButton", true, false, false, press_quietly, true, {}},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = Object::cast_to<BaseButton>(headless::instantiate(c.class_name));
        ASSERT_NE(button, nullptr);
        button->set_toggle_mode(c.toggle_mode);
        button->set_pressed_no_signal(c.pressed_before);
        button->set_disabled(c.disabled);
        recorder->listen(button, {"toggled", "pressed"});

        c.change(button);
        EXPECT_EQ(button->is_pressed(), c.expected_pressed);
        EXPECT_EQ(recorder->log, c.expected_log);
        recorder->log.clear();
        memdelete(button);
    }
}

TEST_F(ButtonTest, DefaultsOfEachButtonClass) {
    struct DefaultsCase {
        const char* class_name;
        bool toggle_mode;
    };
    const DefaultsCase cases[] = {{"Button", false}, {"CheckButton", true}};
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto* button = Object::cast_to<Button>(headless::instantiate(c.class_name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->is_toggle_mode(), c.toggle_mode);
        EXPECT_FALSE(button->is_pressed());
        EXPECT_FALSE(button->is_disabled());
        EXPECT_EQ(button->get_focus_mode(), Control::FOCUS_ALL);
        EXPECT_EQ(button->get_text(), String());
        memdelete(button);
    }
    EXPECT_TRUE(headless::class_summary("BaseButton").is_abstract);
    EXPECT_EQ(headless::class_summary("CheckButton").parent, "Button");
}

TEST_F(ButtonTest, TextAndDisabledThroughTheirProperties) {
    Button* button = memnew(Button);
    button->set("text", String("Ready"));
    button->set("disabled", true);
    EXPECT_EQ(button->get_text(), String("Ready"));
    EXPECT_TRUE(button->is_disabled());
    memdelete(button);
}

} // namespace
