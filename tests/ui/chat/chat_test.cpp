// The lobby chat: line colours, what a user's submit emits (typed and entered
// through injected keys), the input line's states, and the view kept at the
// newest line.
#include "widget_signal_recorder.hpp"
#include "widget_test.hpp"

#include "screen_ui/common/focus_line_edit.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "util/gd_colours.hpp"

#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace godot;
using ui_test::WidgetSignalRecorder;

class ChatTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        WidgetSignalRecorder::register_once();
        recorder = add_to_root(memnew(WidgetSignalRecorder));
        chat = add_scene_as<LobbyChatInterface>("res://screen_ui/lobby_screen/lobby_chat_interface.tscn");
        ASSERT_NE(chat, nullptr);
        list = chat->get_node<ItemList>("ScrollContainer/ChatMessagesList");
        input = chat->get_node<FocusLineEdit>("ChatMessagesLineEdit");
        recorder->listen(chat, {"signal_new_message_received", "signal_is_focus_typing"});
    }

    // Clicks into the input line, types the text and presses Enter.
    void submit(const std::string& text) {
        headless::click(headless::centre_of(input));
        headless::step(1.0 / 60.0);
        headless::type_text(text);
        headless::press_key(KEY_ENTER);
        headless::release_key(KEY_ENTER);
        headless::step(1.0 / 60.0);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& entry : recorder->log) {
            if (entry.rfind("signal_new_message_received", 0) == 0) {
                out.push_back(entry);
            }
        }
        return out;
    }
    static std::string text(const String& s) { return s.utf8().get_data(); }

    WidgetSignalRecorder* recorder = nullptr;
    LobbyChatInterface* chat = nullptr;
    ItemList* list = nullptr;
    FocusLineEdit* input = nullptr;
};

struct SubmitCase {
    const char* what;
    const char* typed;
    std::vector<std::string> emitted;
};

void PrintTo(const SubmitCase& c, std::ostream* out) { *out << c.what; }

class ChatSubmitTest : public ChatTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(ChatSubmitTest, EmitsANonEmptySubmitAndKeepsTheText) {
    const SubmitCase& c = GetParam();
    chat->set_online();
    submit(c.typed);
    EXPECT_EQ(messages(), c.emitted) << c.what;
    EXPECT_EQ(text(input->get_text()), c.typed) << c.what; // until the lobby resets it
    chat->reset_text_input();
    EXPECT_EQ(text(input->get_text()), "");
}

INSTANTIATE_TEST_SUITE_P(Submits, ChatSubmitTest,
                         ::testing::Values(SubmitCase{"an empty line", "", {}},
                                           SubmitCase{"two letters", "hi", {"signal_new_message_received:'hi'"}},
                                           SubmitCase{"only spaces", "   ", {"signal_new_message_received:'   '"}},
                                           SubmitCase{
                                               "an accented name", "Zoë!", {"signal_new_message_received:'Zoë!'"}}));

TEST_F(ChatTest, ARedOrWhiteLinePerMessageInOrder) {
    chat->add_message("first error", true)
        ->add_message(std::string("second error"), true)
        ->add_message(String::utf8("Zoë: hello"), false)
        ->add_message(std::string_view("José joined"), false);
    ASSERT_EQ(list->get_item_count(), 4);
    EXPECT_EQ(list->get_item_custom_fg_color(0), GDColours::RED);
    EXPECT_EQ(list->get_item_custom_fg_color(1), GDColours::RED);
    EXPECT_EQ(list->get_item_custom_fg_color(2), GDColours::WHITE);
    EXPECT_EQ(list->get_item_custom_fg_color(3), GDColours::WHITE);
    EXPECT_EQ(text(list->get_item_text(2)), "Zoë: hello");
    EXPECT_EQ(list->get_item_text(3).length(), 11); // characters, not UTF-8 bytes
    EXPECT_FALSE(list->is_item_selectable(0));
    chat->clear();
    EXPECT_EQ(list->get_item_count(), 0);
}

TEST_F(ChatTest, InputLineStates) {
    chat->add_message("error", true);
    chat->set_offline();
    EXPECT_EQ(list->get_item_count(), 0);
    EXPECT_EQ(text(input->get_text()), "OFFLINE");
    EXPECT_FALSE(input->is_editable());
    chat->add_message("again", false);
    chat->set_loading();
    EXPECT_EQ(list->get_item_count(), 0);
    EXPECT_EQ(text(input->get_text()), "LOADING...");
    EXPECT_FALSE(input->is_editable());
    chat->set_online();
    EXPECT_EQ(text(input->get_text()), "");
    EXPECT_TRUE(input->is_editable());
    headless::click(headless::centre_of(input));
    headless::step(1.0 / 60.0);
    headless::type_text("draft");
    headless::step(1.0 / 60.0);
    chat->set_online();
    EXPECT_EQ(text(input->get_text()), "draft");
}

TEST_F(ChatTest, TypingInAReadOnlyLineChangesNothing) {
    chat->set_offline();
    headless::click(headless::centre_of(input));
    headless::step(1.0 / 60.0);
    headless::type_text("x");
    headless::step(1.0 / 60.0);
    EXPECT_EQ(text(input->get_text()), "OFFLINE");
}

// Enter in the read-only line submits its own text ("LOADING...", "OFFLINE"):
// that is no message of the user's.
TEST_F(ChatTest, EnterInAReadOnlyLineSendsNothing) {
    for (const bool offline : {true, false}) {
        SCOPED_TRACE(offline ? "offline" : "loading");
        if (offline) {
            chat->set_offline();
        } else {
            chat->set_loading();
        }
        submit("");
        EXPECT_TRUE(messages().empty());
    }
    chat->set_online();
    submit("hi");
    EXPECT_EQ(messages(), (std::vector<std::string>{"signal_new_message_received:'hi'"}));
}

// A flood of lines keeps only the newest ones.
TEST_F(ChatTest, OnlyTheNewestLinesAreKept) {
    const int32_t added = LobbyChatInterface::MAX_LINES + 50;
    for (int32_t i = 0; i < added; ++i) {
        chat->add_message("line " + std::to_string(i), i % 2 == 0);
    }
    ASSERT_EQ(list->get_item_count(), LobbyChatInterface::MAX_LINES);
    EXPECT_EQ(text(list->get_item_text(0)), "line 50");
    EXPECT_EQ(text(list->get_item_text(LobbyChatInterface::MAX_LINES - 1)), "line " + std::to_string(added - 1));
    // The colours stay with their lines.
    EXPECT_EQ(list->get_item_custom_fg_color(0), GDColours::RED);
    EXPECT_EQ(list->get_item_custom_fg_color(1), GDColours::WHITE);
}

TEST_F(ChatTest, FocusEnteringAndLeavingTheInputLineIsRelayed) {
    chat->set_online();
    headless::click(headless::centre_of(input));
    headless::step(1.0 / 60.0);
    input->release_focus();
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"signal_is_focus_typing:true", "signal_is_focus_typing:false"}));
}

TEST_F(ChatTest, TheViewJumpsToTheBottomWheneverTheRangeChanges) {
    auto* scroll = chat->get_node<ScrollContainer>("ScrollContainer");
    VScrollBar* bar = scroll->get_v_scroll_bar();
    // The list grows past the view (as it does with its lines), and again
    // after the user scrolled back up.
    for (const float height : {1000.0f, 1600.0f}) {
        scroll->set_v_scroll(0);
        list->set_custom_minimum_size(Vector2(0, height));
        EXPECT_TRUE(headless::run_until(
            [&] {
                return bar->get_max() >= height && scroll->get_v_scroll() > 0 &&
                       scroll->get_v_scroll() + bar->get_page() >= bar->get_max();
            },
            5))
            << height << ": scroll " << scroll->get_v_scroll() << " of " << bar->get_max();
    }
}

} // namespace
