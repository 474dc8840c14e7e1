// The room-key connector: its presentation states, the held key against what
// is typed, and the buttons pressed by injected clicks.
#include "widget_signal_recorder.hpp"
#include "widget_test.hpp"

#include "screen_ui/common/focus_line_edit.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"

#include <godot_cpp/classes/button.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace godot;
using ui_test::WidgetSignalRecorder;

// Puts a signal recorder and the connector scene under the root. The field and button pointers are
// looked up by fixed node names, so renaming those nodes in the scene breaks every test here.
class RoomConnectorTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The recorder class is registered before the recorder is created.
        WidgetSignalRecorder::register_once();
        recorder = add_to_root(memnew(WidgetSignalRecorder));
        connector = add_scene_as<LobbyRoomConnector>("res://screen_ui/lobby_screen/lobby_room_connector.tscn");
        ASSERT_NE(connector, nullptr);
        field = connector->get_node<FocusLineEdit>("LobbyCodeTextEdit");
        join = connector->get_node<Button>("JoinLobbyButton");
        leave = connector->get_node<Button>("LeaveLobbyButton");
        reset = connector->get_node<Button>("ResetButton");
        // Only these three signals are logged, in the order they are emitted.
        recorder->listen(connector, {"join_button_clicked", "leave_button_clicked", "signal_is_focus_typing"});
    }

    // Clicks the control's centre, then steps one frame at 60 Hz so the injected click is handled
    // before the test looks.
    static void click_on(Control* control) {
        headless::click(headless::centre_of(control));
        headless::step(1.0 / 60.0);
    }
    // The click focuses the field so the typed keys reach it. The reset test shows the typed text
    // landing after the existing text.
    void type_into_field(const std::string& text) {
        click_on(field);
        headless::type_text(text);
        headless::step(1.0 / 60.0);
    }
    // Goes through UTF-8 so keys with non-ASCII letters such as "clé-7" compare as std::string.
    static std::string text_of(LineEdit* edit) { return edit->get_text().utf8().get_data(); }

    WidgetSignalRecorder* recorder = nullptr;
    LobbyRoomConnector* connector = nullptr;
    FocusLineEdit* field = nullptr;
    Button* join = nullptr;
    Button* leave = nullptr;
    Button* reset = nullptr;
};

// `apply` drives the connector into a state. The other fields give the field text, whether the
// field is editable, and the disabled state shared by all three buttons afterwards.
struct StateCase {
    const char* what;
    std::function<void(LobbyRoomConnector*)> apply;
    const char* text;
    bool editable;
    bool buttons_disabled;
};

// Lets gtest name each parameter by its description rather than by its bytes.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.what; }

class RoomConnectorStateTest : public RoomConnectorTest, public ::testing::WithParamInterface<StateCase> {};

// The key is set to "held" first, so each case can show that a state change alters only the field
// and never the held key.
TEST_P(RoomConnectorStateTest, ShowsTheState) {
    const StateCase& c = GetParam();
    connector->set_game_room_key("held");
    c.apply(connector);
    EXPECT_EQ(text_of(field), c.text) << c.what;
    EXPECT_EQ(field->is_editable(), c.editable) << c.what;
    for (Button* button : {join, leave, reset}) {
        EXPECT_EQ(button->is_disabled(), c.buttons_disabled) << c.what;
    }
    EXPECT_EQ(connector->get_game_room_key(), "held") << c.what;
}

// Going online empties the field even while a key is held; only display_current_game_room_key
// shows it. Unlocking after offline makes the field editable and enables the buttons but keeps the
// "OFFLINE" text.
INSTANTIATE_TEST_SUITE_P(
    States, RoomConnectorStateTest,
    ::testing::Values(
        StateCase{"loading", [](LobbyRoomConnector* c) { c->set_loading(); }, "LOADING...", false, true},
        StateCase{"offline", [](LobbyRoomConnector* c) { c->set_offline(); }, "OFFLINE", false, true},
        StateCase{"online empties the field", [](LobbyRoomConnector* c) { c->set_online(); }, "", true, false},
        StateCase{"online, then the held key shown",
                  [](LobbyRoomConnector* c) { c->set_online()->display_current_game_room_key(); }, "held", true, false},
        StateCase{"locked while online", [](LobbyRoomConnector* c) { c->set_online()->lock_ui(true); }, "", false,
                  true},
        StateCase{"unlocked after offline", [](LobbyRoomConnector* c) { c->set_offline()->lock_ui(false); }, "OFFLINE",
                  true, false}));

// Typing changes only the field. Reset copies the held key back into it.
TEST_F(RoomConnectorTest, ResetPutsTheHeldKeyBackAfterTyping) {
    connector->set_online()->set_game_room_key(String::utf8("clé-7"));
    type_into_field("XY");
    EXPECT_EQ(text_of(field), "clé-7XY");
    EXPECT_EQ(connector->get_game_room_key(), "clé-7");
    click_on(reset);
    EXPECT_EQ(text_of(field), "clé-7");
    EXPECT_EQ(connector->get_game_room_key(), "clé-7");
}

// The first join, with an empty field, sends "". The second sends the typed text with its spaces,
// untrimmed. Focus signals from clicking the field and buttons are filtered out.
TEST_F(RoomConnectorTest, JoinSendsTheFieldAsTypedAndLeaveSendsNothingElse) {
    connector->set_online();
    click_on(join);
    type_into_field(" ab 12 ");
    click_on(join);
    click_on(leave);
    const std::vector<std::string> buttons_only = [&] {
        std::vector<std::string> out;
        for (const auto& entry : recorder->log) {
            // rfind at position 0 is a prefix test.
            if (entry.rfind("signal_is_focus_typing", 0) != 0) {
                out.push_back(entry);
            }
        }
        return out;
    }();
    EXPECT_EQ(buttons_only, (std::vector<std::string>{"join_button_clicked:''", "join_button_clicked:' ab 12 '",
                                                      "leave_button_clicked"}));
}

// With the UI locked, neither click produces any logged signal.
TEST_F(RoomConnectorTest, ALockedBarIgnoresClicks) {
    connector->set_online()->lock_ui(true);
    click_on(join);
    click_on(leave);
    EXPECT_TRUE(recorder->log.empty());
}

// The two setters act on their own button only and leave reset enabled. Each returns the connector
// so calls chain.
TEST_F(RoomConnectorTest, EnableJoinAndLeaveOneByOne) {
    connector->set_online()->enable_join_button(false)->enable_leave_button(true);
    EXPECT_TRUE(join->is_disabled());
    EXPECT_FALSE(leave->is_disabled());
    EXPECT_FALSE(reset->is_disabled());
    connector->enable_join_button(true)->enable_leave_button(false);
    EXPECT_FALSE(join->is_disabled());
    EXPECT_TRUE(leave->is_disabled());
}

// Focusing by click logs true; release_focus logs false. Exactly these two entries are expected.
TEST_F(RoomConnectorTest, FocusEnteringAndLeavingTheFieldIsRelayed) {
    connector->set_online();
    click_on(field);
    field->release_focus();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"signal_is_focus_typing:true", "signal_is_focus_typing:false"}));
}

} // namespace
