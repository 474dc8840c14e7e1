#include "engine_test_environment.hpp"

#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

TEST(ControlsTest, FocusMovesBetweenControlsWithItsSignals) {
    RecorderNode* entered = make_node("Entered");
    RecorderNode* exited = make_node("Exited");
    Control* first = make_node<Control>("First");
    Control* second = make_node<Control>("Second");
    Control* unfocusable = make_node<Control>("Unfocusable");
    for (Control* c : {first, second, unfocusable}) {
        headless::root()->add_child(c);
        c->connect("focus_entered", Callable(entered, "note_timer"));
        c->connect("focus_exited", Callable(exited, "note_timer"));
    }
    first->set_focus_mode(Control::FOCUS_ALL);
    second->set_focus_mode(Control::FOCUS_ALL);
    callback_log().clear();

    first->grab_focus();
    EXPECT_TRUE(first->has_focus());
    second->grab_focus();
    EXPECT_FALSE(first->has_focus());
    EXPECT_TRUE(second->has_focus());
    unfocusable->grab_focus();
    EXPECT_TRUE(second->has_focus());
    second->release_focus();
    EXPECT_FALSE(second->has_focus());
    EXPECT_EQ(callback_log(),
              (std::vector<std::string>{"Entered:timer", "Exited:timer", "Entered:timer", "Exited:timer"}));

    for (Node* n : std::initializer_list<Node*>{entered, exited, first, second, unfocusable}) {
        memdelete(n);
    }
}

TEST(ControlsTest, VisibilityFollowsTheParents) {
    Control* parent = make_node<Control>("Parent");
    Label* label = make_node<Label>("Label");
    parent->add_child(label);
    EXPECT_FALSE(label->is_visible_in_tree()); // not in the tree yet
    headless::root()->add_child(parent);
    EXPECT_TRUE(label->is_visible_in_tree());
    parent->hide();
    EXPECT_TRUE(label->is_visible());
    EXPECT_FALSE(label->is_visible_in_tree());
    label->set("text", String("Ping: 12 ms"));
    EXPECT_EQ(label->get_text(), String("Ping: 12 ms"));
    memdelete(parent);
}

} // namespace
