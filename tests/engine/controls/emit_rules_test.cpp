// What each control emits when code changes it and when a user does the same.
#include "control_input_test.hpp"

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/option_button.hpp>

#include <headless/gui.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

// One control's two phases. prepare runs before listening, by_code is compared with code_log, and
// by_user with user_log. The user phase starts from whatever state by_code left behind.
struct EmitCase {
    const char* what;
    const char* class_name;
    std::vector<const char*> signals;
    std::function<void(Control*)> prepare;
    std::function<void(Control*)> by_code;
    Log code_log;
    std::function<void(Control*)> by_user;
    Log user_log;
};

using EmitRulesTest = ControlInputTest;

TEST_F(EmitRulesTest, CodeAndUserEmitDifferently) {
    const std::vector<const char*> button_signals{"button_down", "toggled", "pressed", "button_up"};
    // A frame is stepped after the click so that the signals it causes are logged before the log
    // is read.
    auto click = [](Control* c) {
        headless::click(headless::centre_of(c));
        headless::step(1.0 / 60.0);
    };
    auto three_items = [](Control* c) {
        auto* list = Object::cast_to<ItemList>(c);
        for (const char* name : {"a", "b", "c"}) {
            list->add_item(name);
        }
    };
    auto three_options = [](Control* c) {
        auto* options = Object::cast_to<OptionButton>(c);
        for (const char* name : {"a", "b", "c"}) {
            options->add_item(name);
        }
    };
    // By code, set_pressed emits toggled only on a toggle button, and set_pressed_no_signal,
    // set_text and select emit nothing. The user phase inherits that state: a toggle or check
    // button already pressed by code is toggled off by the click, which gives toggled:false.
    const EmitCase cases[] = {
        {"a button",
         "Button",
         button_signals,
         [](Control*) {},
         [](Control* c) { Object::cast_to<BaseButton>(c)->set_pressed(true); },
         {},
         click,
         {"button_down", "pressed", "button_up"}},
        {"a toggle button",
         "Button",
         button_signals,
         [](Control* c) { Object::cast_to<BaseButton>(c)->set_toggle_mode(true); },
         [](Control* c) { Object::cast_to<BaseButton>(c)->set_pressed(true); },
         {"toggled:true"},
         click,
         {"button_down", "toggled:false", "pressed", "button_up"}},
        {"a check button",
         "CheckButton",
         button_signals,
         [](Control*) {},
         [](Control* c) { Object::cast_to<BaseButton>(c)->set_pressed_no_signal(true); },
         {},
         click,
         {"button_down", "toggled:false", "pressed", "button_up"}},
        {"a line edit",
         "LineEdit",
         {"text_changed", "text_submitted"},
         [](Control* c) { c->grab_focus(); },
         [](Control* c) { Object::cast_to<LineEdit>(c)->set_text("a"); },
         {},
         [](Control*) {
             // Focus was grabbed in prepare, and the code-set "a" is still there, so typing "b"
             // reports the whole text "ab".
             headless::type_text("b");
             headless::step(1.0 / 60.0);
         },
         {"text_changed:ab"}},
        {"an option button",
         "OptionButton",
         {"item_selected"},
         three_options,
         [](Control* c) { Object::cast_to<OptionButton>(c)->select(1); },
         {},
         [](Control* c) { headless::choose_option(Object::cast_to<OptionButton>(c), 2); },
         {"item_selected:2"}},
        {"an item list",
         "ItemList",
         {"item_selected"},
         three_items,
         [](Control* c) { Object::cast_to<ItemList>(c)->select(1); },
         {},
         [](Control* c) {
             headless::click(headless::item_list_item_position(Object::cast_to<ItemList>(c), 2));
             headless::step(1.0 / 60.0);
         },
         {"item_selected:2"}},
    };
    // The log is cleared before each phase, so each expectation sees only that phase's signals.
    for (const EmitCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->log.clear();
        // centre_of on this 160x90 rect at (100, 100) gives a click point well inside the control.
        Control* control = place(c.class_name, Vector2(100, 100), Vector2(160, 90));
        c.prepare(control);
        // Listening only after prepare keeps signals caused by add_item, set_toggle_mode or
        // grab_focus out of code_log.
        recorder->listen(control, c.signals);
        c.by_code(control);
        EXPECT_EQ(recorder->log, c.code_log) << "by code";
        recorder->log.clear();
        c.by_user(control);
        EXPECT_EQ(recorder->log, c.user_log) << "by a user";
        // The control is freed here and placed is emptied, so TearDown does not delete the control
        // a second time.
        memdelete(control);
        placed.clear();
        // A frame is stepped after freeing so that the next case starts in a settled tree.
        frame();
    }
}

} // namespace
