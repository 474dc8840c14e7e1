// Visibility of canvas items: what is visible in the tree, which items hear "visibility_changed" and "hidden",
// and the drawing order helper.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/canvas_order.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

// Logs the visibility signals of the item it watches as "<name>:visibility_changed" and "<name>:hidden".
class VisibilityWatcher : public Node {
    GDCLASS(VisibilityWatcher, Node)

public:
    static void register_once() {
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<VisibilityWatcher>();
            registered = true;
        }
    }
    void watch(CanvasItem* p_item, Log* p_log) {
        name = String(p_item->get_name()).utf8().get_data();
        log = p_log;
        p_item->connect("visibility_changed", Callable(this, "on_visibility_changed"));
        p_item->connect("hidden", Callable(this, "on_hidden"));
    }
    void on_visibility_changed() { log->push_back(name + ":visibility_changed"); }
    void on_hidden() { log->push_back(name + ":hidden"); }

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_visibility_changed"), &VisibilityWatcher::on_visibility_changed);
        ClassDB::bind_method(D_METHOD("on_hidden"), &VisibilityWatcher::on_hidden);
    }

private:
    std::string name;
    Log* log = nullptr;
};

// Top > Middle > Bottom, all controls, in the tree and watched.
class VisibilityTest : public ::testing::Test {
public:
    void SetUp() override {
        VisibilityWatcher::register_once();
        top = make_node<Control>("Top");
        middle = make_node<Control>("Middle");
        bottom = make_node<Label>("Bottom");
        top->add_child(middle);
        middle->add_child(bottom);
        headless::root()->add_child(top);
        for (CanvasItem* item : std::initializer_list<CanvasItem*>{top, middle, bottom}) {
            auto* watcher = memnew(VisibilityWatcher);
            watcher->watch(item, &log);
            watchers.push_back(watcher);
        }
    }
    void TearDown() override {
        memdelete(top);
        for (VisibilityWatcher* w : watchers) {
            memdelete(w);
        }
        watchers.clear();
        log.clear();
    }

    Control* top = nullptr;
    Control* middle = nullptr;
    Label* bottom = nullptr;
    std::vector<VisibilityWatcher*> watchers;
    Log log;
};

struct VisibilityCase {
    const char* name;
    std::function<void(VisibilityTest*)> arrange;
    std::function<void(VisibilityTest*)> act;
    Log expected_log;
    bool top_visible_in_tree;
    bool middle_visible_in_tree;
    bool bottom_visible_in_tree;
};

TEST_F(VisibilityTest, HidingAndShowingReachTheVisibleDescendants) {
    using T = VisibilityTest;
    const VisibilityCase cases[] = {
        {"hide the top",
         [](T*) {},
         [](T* t) { t->top->hide(); },
         {"Top:visibility_changed", "Top:hidden", "Middle:visibility_changed", "Middle:hidden",
          "Bottom:visibility_changed", "Bottom:hidden"},
         false,
         false,
         false},
        {"hide the top with the middle hidden",
         [](T* t) { t->middle->hide(); },
         [](T* t) { t->top->hide(); },
         {"Top:visibility_changed", "Top:hidden"},
         false,
         false,
         false},
        {"show the top again",
         [](T* t) { t->top->hide(); },
         [](T* t) { t->top->show(); },
         {"Top:visibility_changed", "Middle:visibility_changed", "Bottom:visibility_changed"},
         true,
         true,
         true},
        {"hide the bottom under a hidden top",
         [](T* t) { t->top->hide(); },
         [](T* t) { t->bottom->hide(); },
         {"Bottom:visibility_changed"},
         false,
         false,
         false},
        {"show the middle under a hidden top",
         [](T* t) {
             t->middle->hide();
             t->top->hide();
         },
         [](T* t) { t->middle->show(); },
         {"Middle:visibility_changed"},
         false,
         false,
         false},
        {"hide what is hidden",
         [](T* t) { t->middle->hide(); },
         [](T* t) { t->middle->hide(); },
         {},
         true,
         false,
         false},
        {"the visible property",
         [](T*) {},
         [](T* t) { t->bottom->set("visible", false); },
         {"Bottom:visibility_changed", "Bottom:hidden"},
         true,
         true,
         false},
    };
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(this);
        log.clear();
        c.act(this);
        EXPECT_EQ(log, c.expected_log);
        EXPECT_EQ(top->is_visible_in_tree(), c.top_visible_in_tree);
        EXPECT_EQ(middle->is_visible_in_tree(), c.middle_visible_in_tree);
        EXPECT_EQ(bottom->is_visible_in_tree(), c.bottom_visible_in_tree);
    }
}

TEST_F(VisibilityTest, OutsideTheTreeOnlyTheItemHearsAndNothingIsVisibleInTheTree) {
    headless::root()->remove_child(top);
    log.clear();
    top->hide();
    EXPECT_EQ(log, Log{"Top:visibility_changed"});
    EXPECT_FALSE(bottom->is_visible_in_tree());
    top->show();
    headless::root()->add_child(top);
    EXPECT_TRUE(bottom->is_visible_in_tree());
}

// A node that is no canvas item starts a new visibility chain below it.
TEST_F(VisibilityTest, APlainNodeBetweenBreaksTheChain) {
    auto* plain = memnew(Node);
    auto* below = memnew(ColorRect);
    plain->add_child(below);
    middle->add_child(plain);
    top->hide();
    EXPECT_FALSE(bottom->is_visible_in_tree());
    EXPECT_TRUE(below->is_visible_in_tree());
}

TEST_F(VisibilityTest, CanvasOrderPutsTheLastDrawnFirst) {
    auto* front = make_node<ColorRect>("Front");
    auto* raised = make_node<ColorRect>("Raised");
    auto* hidden = make_node<ColorRect>("Hidden");
    raised->set_z_index(1);
    hidden->hide();
    top->add_child(raised);
    top->add_child(front);
    top->add_child(hidden);
    std::vector<std::string> names;
    for (Control* c : headless::controls_top_most_first(top)) {
        names.push_back(String(c->get_name()).utf8().get_data());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Raised", "Front", "Bottom", "Middle", "Top"}));
}

} // namespace
