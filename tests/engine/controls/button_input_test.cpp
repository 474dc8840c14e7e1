// Buttons pressed by the user: the order of "button_down", "toggled", "pressed"
// and "button_up" for clicks, taps and "ui_accept" keys, and what a disabled
// button or a press released outside emits.
#include "control_input_test.hpp"

#include <godot_cpp/classes/base_button.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

const Vector2 INSIDE(140, 115);
const Vector2 OUTSIDE(300, 300);

void click_inside() { headless::click(INSIDE); }
void press_inside_release_outside() {
    headless::press_mouse_button(INSIDE);
    headless::move_mouse(OUTSIDE, OUTSIDE - INSIDE);
    headless::release_mouse_button(OUTSIDE);
}
void leave_and_come_back() {
    headless::press_mouse_button(INSIDE);
    headless::move_mouse(OUTSIDE, OUTSIDE - INSIDE);
    headless::move_mouse(INSIDE, INSIDE - OUTSIDE);
    headless::release_mouse_button(INSIDE);
}
void right_click() {
    headless::press_mouse_button(INSIDE, MOUSE_BUTTON_RIGHT);
    headless::release_mouse_button(INSIDE, MOUSE_BUTTON_RIGHT);
}
void enter_key() {
    headless::press_key(KEY_ENTER);
    headless::release_key(KEY_ENTER);
}
void space_key() {
    headless::press_key(KEY_SPACE, U' ');
    headless::release_key(KEY_SPACE);
}
void tap_inside() { headless::tap(INSIDE); }

struct UserPressCase {
    const char* what;
    const char* class_name;
    std::function<void(BaseButton*)> setup;
    std::function<void()> act;
    Log expected;
    bool pressed_after = false;
};

using ButtonInputTest = ControlInputTest;

TEST_F(ButtonInputTest, AUsersPressEmitsAsTheEngine) {
    auto plain = [](BaseButton*) {};
    auto toggle = [](BaseButton* b) { b->set_toggle_mode(true); };
    auto toggled_on = [](BaseButton* b) {
        b->set_toggle_mode(true);
        b->set_pressed_no_signal(true);
    };
    auto disabled = [](BaseButton* b) { b->set_disabled(true); };
    auto on_press = [](BaseButton* b) { b->set_action_mode(BaseButton::ACTION_MODE_BUTTON_PRESS); };
    auto focused = [](BaseButton* b) { b->grab_focus(); };
    const Log full{"button_down", "pressed", "button_up"};
    const UserPressCase cases[] = {
        {"a click", "Button", plain, click_inside, full},
        {"a click on a toggle button",
         "Button",
         toggle,
         click_inside,
         {"button_down", "toggled:true", "pressed", "button_up"},
         true},
        {"a click on a pressed toggle button",
         "Button",
         toggled_on,
         click_inside,
         {"button_down", "toggled:false", "pressed", "button_up"},
         false},
        {"released outside", "Button", plain, press_inside_release_outside, {"button_down", "button_up"}},
        {"left and came back", "Button", plain, leave_and_come_back, full},
        {"a disabled button", "Button", disabled, click_inside, {}},
        {"a disabled toggle button",
         "Button",
         [](BaseButton* b) {
             b->set_toggle_mode(true);
             b->set_disabled(true);
         },
         click_inside,
         {},
         false},
        {"acting on the press",
         "Button",
         on_press,
         press_inside_release_outside,
         {"button_down", "pressed", "button_up"}},
        {"the right button", "Button", plain, right_click, {}},
        {"a tap (an emulated click)", "Button", plain, tap_inside, full},
        {"Enter while focused", "Button", focused, enter_key, full},
        {"Space while focused", "Button", focused, space_key, full},
        {"Enter without the focus", "Button", plain, enter_key, {}},
        {"a check button",
         "CheckButton",
         plain,
         click_inside,
         {"button_down", "toggled:true", "pressed", "button_up"},
         true},
        {"a texture button", "TextureButton", plain, click_inside, full},
    };
    for (const UserPressCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* button = place<BaseButton>(c.class_name, Vector2(100, 100), Vector2(80, 30));
        c.setup(button);
        recorder->log.clear();
        recorder->listen(button, {"button_down", "toggled", "pressed", "button_up"});
        c.act();
        frame();
        EXPECT_EQ(recorder->log, c.expected);
        EXPECT_EQ(button->is_pressed(), c.pressed_after);
        memdelete(button);
        placed.clear();
        frame();
    }
}

TEST_F(ButtonInputTest, AClickGivesTheButtonTheFocus) {
    auto* button = place<BaseButton>("Button", Vector2(100, 100), Vector2(80, 30));
    click_inside();
    frame();
    EXPECT_TRUE(button->has_focus());
    EXPECT_EQ(headless::root()->gui_get_focus_owner(), button);
}

} // namespace
