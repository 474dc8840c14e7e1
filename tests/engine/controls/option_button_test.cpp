// OptionButton: its items, the quiet `select`, and a user's choice through the
// menu a click opens.
#include "control_input_test.hpp"

#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup_menu.hpp>

#include <headless/gui.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

class OptionButtonTest : public ControlInputTest {
public:
    // Three items with ids 10, 20, 30, the first selected.
    OptionButton* options() {
        auto* button = place<OptionButton>("OptionButton", Vector2(100, 100), Vector2(120, 30));
        button->add_item("Low", 10);
        button->add_item("Medium", 20);
        button->add_item("High", 30);
        recorder->listen(button, {"item_selected", "pressed"});
        return button;
    }
    static std::string text(const String& p_text) { return p_text.utf8().get_data(); }
};

TEST_F(OptionButtonTest, ItemsAndTheQuietSelect) {
    auto* button = place<OptionButton>("OptionButton", Vector2(100, 100), Vector2(120, 30));
    EXPECT_EQ(button->get_selected(), -1);
    EXPECT_EQ(button->get_selected_id(), -1);
    recorder->listen(button, {"item_selected"});
    button->add_item("Low", 10);
    button->add_item("High"); // without an id: its index
    EXPECT_EQ(button->get_item_count(), 2);
    EXPECT_EQ(button->get_selected(), 0); // the first item is selected
    EXPECT_EQ(text(button->get_text()), "Low");
    EXPECT_EQ(button->get_item_id(1), 1);
    EXPECT_EQ(text(button->get_item_text(1)), "High");
    button->select(1);
    EXPECT_EQ(button->get_selected_id(), 1);
    EXPECT_EQ(text(button->get_text()), "High");
    button->select(5);
    EXPECT_EQ(button->get_selected(), 1);
    ASSERT_FALSE(headless::engine_messages().empty());
    EXPECT_NE(headless::engine_messages().back().text.find("out of bounds"), std::string::npos);
    button->select(-1);
    EXPECT_EQ(button->get_selected(), -1);
    button->set("selected", 0);
    EXPECT_EQ(button->get_selected(), 0);
    button->clear();
    EXPECT_EQ(button->get_item_count(), 0);
    EXPECT_EQ(button->get_selected(), -1);
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(OptionButtonTest, AClickOpensTheMenuAndAClickOnAnItemChoosesIt) {
    OptionButton* button = options();
    headless::click(headless::centre_of(button));
    frame();
    ASSERT_TRUE(button->get_popup()->is_visible());
    headless::click(headless::popup_item_position(button->get_popup(), 2));
    frame();
    EXPECT_FALSE(button->get_popup()->is_visible());
    EXPECT_EQ(button->get_selected(), 2);
    EXPECT_EQ(button->get_selected_id(), 30);
    EXPECT_EQ(text(button->get_text()), "High");
    EXPECT_EQ(recorder->log, (Log{"pressed", "item_selected:2"}));
}

TEST_F(OptionButtonTest, ChoosingTheSelectedItemOrADisabledOneSaysNothing) {
    OptionButton* button = options();
    button->set_item_disabled(1, true);
    ASSERT_TRUE(headless::choose_option(button, 0));
    ASSERT_TRUE(headless::choose_option(button, 1));
    EXPECT_EQ(button->get_selected(), 0);
    EXPECT_EQ(recorder->log, (Log{"pressed", "pressed"}));
}

TEST_F(OptionButtonTest, APressOutsideClosesTheMenuAndIsTaken) {
    OptionButton* button = options();
    auto* other = place<BaseButton>("Button", Vector2(400, 400), Vector2(50, 50));
    recorder->listen(button->get_popup(), {"popup_hide"});
    recorder->listen(other, {"button_down"});
    headless::click(headless::centre_of(button));
    frame();
    headless::click(headless::centre_of(other));
    frame();
    EXPECT_FALSE(button->get_popup()->is_visible());
    EXPECT_EQ(button->get_selected(), 0);
    EXPECT_EQ(recorder->log, (Log{"pressed", "popup_hide"}));
    // The next click reaches the other button.
    headless::click(headless::centre_of(other));
    frame();
    EXPECT_EQ(recorder->log.back(), "button_down");
}

TEST_F(OptionButtonTest, AKeyboardUserOpensTheMenuWithUiAccept) {
    OptionButton* button = options();
    button->grab_focus();
    headless::press_key(KEY_ENTER);
    frame();
    EXPECT_TRUE(button->get_popup()->is_visible());
}

} // namespace
