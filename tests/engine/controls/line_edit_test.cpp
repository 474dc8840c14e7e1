// Typing into a LineEdit: characters at the caret, Backspace, Delete, the arrows,
// Home and End, the length limit, Enter; and the quiet programmatic setters.
#include "control_input_test.hpp"

#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/line_edit.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

void key(Key p_key) {
    headless::press_key(p_key);
    headless::release_key(p_key);
}

struct TypingCase {
    const char* what;
    const char* before;
    std::function<void(LineEdit*)> setup;
    std::function<void()> keys;
    const char* after;
    int32_t caret;
    Log expected;
};

class LineEditTest : public ControlInputTest {
public:
    LineEdit* focused_edit(const char* p_text) {
        auto* edit = place<LineEdit>("LineEdit", Vector2(10, 10), Vector2(200, 30));
        edit->set_text(String::utf8(p_text));
        edit->grab_focus();
        recorder->listen(edit, {"text_changed", "text_submitted", "text_change_rejected"});
        return edit;
    }
    static std::string text_of(const LineEdit* p_edit) { return p_edit->get_text().utf8().get_data(); }
};

TEST_F(LineEditTest, TypingEditsAtTheCaret) {
    auto none = [](LineEdit*) {};
    const TypingCase cases[] = {
        {"characters", "", none, [] { headless::type_text("ab"); }, "ab", 2, {"text_changed:a", "text_changed:ab"}},
        {"beyond ASCII", "", none, [] { headless::type_text("é€"); }, "é€", 2, {"text_changed:é", "text_changed:é€"}},
        {"backspace at the end", "hello", none, [] { key(KEY_BACKSPACE); }, "hell", 4, {"text_changed:hell"}},
        {"backspace at the start",
         "hello",
         none,
         [] {
             key(KEY_HOME);
             key(KEY_BACKSPACE);
         },
         "hello",
         0,
         {}},
        {"delete after home",
         "hello",
         none,
         [] {
             key(KEY_HOME);
             key(KEY_DELETE);
         },
         "ello",
         0,
         {"text_changed:ello"}},
        {"delete at the end", "hello", none, [] { key(KEY_DELETE); }, "hello", 5, {}},
        {"typing after two lefts",
         "hello",
         none,
         [] {
             key(KEY_LEFT);
             key(KEY_LEFT);
             headless::type_text("X");
         },
         "helXlo",
         4,
         {"text_changed:helXlo"}},
        {"end after home",
         "hello",
         none,
         [] {
             key(KEY_HOME);
             key(KEY_RIGHT);
             key(KEY_END);
             headless::type_text("!");
         },
         "hello!",
         6,
         {"text_changed:hello!"}},
        {"the length limit",
         "",
         [](LineEdit* e) { e->set_max_length(3); },
         [] { headless::type_text("abcd"); },
         "abc",
         3,
         {"text_changed:a", "text_changed:ab", "text_changed:abc", "text_change_rejected:d"}},
        {"enter submits", "name", none, [] { key(KEY_ENTER); }, "name", 4, {"text_submitted:name"}},
        {"keypad enter submits", "x", none, [] { key(KEY_KP_ENTER); }, "x", 1, {"text_submitted:x"}},
        {"not editable",
         "fixed",
         [](LineEdit* e) { e->set_editable(false); },
         [] {
             headless::type_text("a");
             key(KEY_BACKSPACE);
             key(KEY_ENTER);
         },
         "fixed",
         5,
         {"text_submitted:fixed"}},
        {"a secret edit holds the real text",
         "",
         [](LineEdit* e) { e->set_secret(true); },
         [] { headless::type_text("pw"); },
         "pw",
         2,
         {"text_changed:p", "text_changed:pw"}},
        {"typing replaces a selection",
         "old",
         [](LineEdit* e) { e->select_all(); },
         [] { headless::type_text("n"); },
         "n",
         1,
         {"text_changed:n"}},
        {"a control key types nothing",
         "",
         none,
         [] {
             Ref<InputEventKey> e;
             e.instantiate();
             e->set_keycode(KEY_A);
             e->set_unicode(U'a');
             e->set_ctrl_pressed(true);
             e->set_pressed(true);
             headless::inject_event(e);
         },
         "",
         0,
         {}},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->log.clear();
        LineEdit* edit = focused_edit(c.before);
        c.setup(edit);
        c.keys();
        frame();
        EXPECT_EQ(text_of(edit), c.after);
        EXPECT_EQ(edit->get_caret_column(), c.caret);
        EXPECT_EQ(recorder->log, c.expected);
        memdelete(edit);
        placed.clear();
    }
}

TEST_F(LineEditTest, AnEditWithoutTheFocusTakesNoTyping) {
    LineEdit* edit = focused_edit("");
    edit->release_focus();
    headless::type_text("abc");
    frame();
    EXPECT_EQ(text_of(edit), "");
    // A click gives it the focus; then it types.
    headless::click(Vector2(50, 20));
    headless::type_text("z");
    frame();
    EXPECT_EQ(text_of(edit), "z");
}

TEST_F(LineEditTest, TypedCharactersGoNoFurtherThanTheEdit) {
    LineEdit* edit = focused_edit("");
    recorder->listen(edit, {"gui_input"});
    headless::press_key(KEY_A, U'a');
    frame();
    EXPECT_TRUE(headless::root()->is_input_handled());
}

TEST_F(LineEditTest, SelectAllOnFocusReplacesTheTextOnTyping) {
    auto* edit = place<LineEdit>("LineEdit", Vector2(10, 10), Vector2(200, 30));
    edit->set_text("Player");
    edit->set_select_all_on_focus(true);
    headless::click(Vector2(50, 20));
    headless::type_text("Ada");
    frame();
    EXPECT_EQ(text_of(edit), "Ada");
}

TEST_F(LineEditTest, CodeSetsQuietly) {
    auto* edit = place<LineEdit>("LineEdit", Vector2(10, 10), Vector2(200, 30));
    recorder->listen(edit, {"text_changed", "text_submitted", "text_change_rejected"});
    edit->set_text("hello");
    EXPECT_EQ(edit->get_caret_column(), 5);
    edit->set_caret_column(99);
    EXPECT_EQ(edit->get_caret_column(), 5);
    edit->set_max_length(3);
    EXPECT_EQ(text_of(edit), "hel");
    edit->set_placeholder("Name");
    EXPECT_EQ(edit->get("placeholder_text"), Variant(String("Name")));
    EXPECT_TRUE(recorder->log.empty());
    edit->clear();
    EXPECT_EQ(recorder->log, Log{"text_changed:"});
}

} // namespace
