// The keyboard focus: given by a click on a control that takes it, moved and
// dropped by code, lost when the control hides or leaves the tree; key events
// go to the focused control.
#include "engine_test_environment.hpp"
#include "route_log.hpp"

#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

// Logs the focus signals of one control as "<name>:focus_entered".
class FocusLogger : public Node {
    GDCLASS(FocusLogger, Node)

public:
    // The tag comes from the control's route name, and both signals reach this logger through
    // Callables that name its methods, so they only resolve once _bind_methods has bound them.
    void listen(Control* p_control) {
        tag = route_name(p_control);
        p_control->connect("focus_entered", Callable(this, "on_entered"));
        p_control->connect("focus_exited", Callable(this, "on_exited"));
    }
    // The route log is shared with the gui_input entries RouteControl writes, which is why
    // focus_log filters them out.
    void on_entered() { route_log().push_back(tag + ":focus_entered"); }
    void on_exited() { route_log().push_back(tag + ":focus_exited"); }

    std::string tag;

protected:
    // The names bound here must match the strings passed to Callable in listen, or the focus
    // signals have no target.
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_entered"), &FocusLogger::on_entered);
        ClassDB::bind_method(D_METHOD("on_exited"), &FocusLogger::on_exited);
    }
};

// Three controls side by side, 100x50 each from x = 0: A and B take the focus
// (all, click), C does not.
class FocusTest : public ::testing::Test {
public:
    void SetUp() override {
        // The route classes are registered before the logger, and RouteControl is used right after
        // this.
        register_route_classes();
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<FocusLogger>();
            registered = true;
        }
        route_log().clear();
        // The modes line up with the names by index: A is FOCUS_ALL, B is FOCUS_CLICK, and C is
        // FOCUS_NONE.
        const Control::FocusMode modes[] = {Control::FOCUS_ALL, Control::FOCUS_CLICK, Control::FOCUS_NONE};
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i) {
            controls[i] = make_node<RouteControl>(names[i]);
            // x = 100 * i places A over 0 to 100, B over 100 to 200, and C over 200 to 300.
            controls[i]->set_position(Vector2(100.0f * static_cast<float>(i), 0));
            controls[i]->set_size(Vector2(100, 50));
            controls[i]->set_focus_mode(modes[i]);
            headless::root()->add_child(controls[i]);
            // The loggers stay out of the tree; they only receive signals and are freed in
            // TearDown.
            loggers[i] = memnew(FocusLogger);
            loggers[i]->listen(controls[i]);
        }
    }
    void TearDown() override {
        for (RouteControl* c : controls) {
            // A slot can be null when the loss test has already freed a control that left the
            // tree.
            if (c != nullptr) {
                memdelete(c);
            }
        }
        for (FocusLogger* l : loggers) {
            memdelete(l);
        }
        // Clearing engine messages keeps the error from a refused grab_focus out of the next
        // test's checks.
        headless::clear_engine_messages();
    }
    void click(int p_index) {
        // The click lands at the middle of control p_index, e.g. index 1 gives (150, 25), inside
        // B; one frame is stepped so the click is processed.
        headless::click(Vector2(100.0f * static_cast<float>(p_index) + 50, 25));
        headless::step(1.0 / 60.0);
    }
    // The focus entries of the log, without the gui input ones.
    static Log focus_log() {
        // For example, the log "B:gui_input:InputEventKey", "B:focus_entered" becomes just
        // "B:focus_entered".
        Log out;
        for (const std::string& entry : route_log()) {
            if (entry.find(":focus_") != std::string::npos) {
                out.push_back(entry);
            }
        }
        return out;
    }

    // Zero-initialised so TearDown's null check works, even for a slot that was never filled.
    FocusLogger* loggers[3] = {};
    RouteControl* controls[3] = {};
};

TEST_F(FocusTest, AClickGivesTheFocusToAControlThatTakesIt) {
    click(0);
    EXPECT_TRUE(controls[0]->has_focus());
    click(1);
    EXPECT_TRUE(controls[1]->has_focus());
    click(2); // takes no focus, and leaves it where it is
    EXPECT_TRUE(controls[1]->has_focus());
    headless::click(Vector2(600, 400)); // on nothing
    headless::step(1.0 / 60.0);
    EXPECT_EQ(headless::root()->gui_get_focus_owner(), controls[1]);
    // A control that takes no focus (C) and a click on empty space both leave B as the owner, so
    // the log holds only one hand-over, from A to B.
    EXPECT_EQ(focus_log(), (Log{"A:focus_entered", "A:focus_exited", "B:focus_entered"}));
}

TEST_F(FocusTest, TheFocusMovesByCodeWithTheOldOwnerLeavingFirst) {
    controls[0]->grab_focus();
    // The old owner logs its exit before the new one logs its entry, as the expected log checks.
    controls[1]->grab_focus();
    controls[1]->grab_focus(); // already focused: nothing
    headless::root()->gui_release_focus();
    EXPECT_EQ(headless::root()->gui_get_focus_owner(), nullptr);
    controls[2]->grab_focus(); // FOCUS_NONE: refused with the engine's error
    EXPECT_FALSE(controls[2]->has_focus());
    EXPECT_EQ(focus_log(), (Log{"A:focus_entered", "A:focus_exited", "B:focus_entered", "B:focus_exited"}));
    // The refused grab adds no log entry, but it does leave an engine error.
    EXPECT_FALSE(engine_errors().empty());
}

struct LossCase {
    const char* what;
    // lose is called with the fixture and control A, once A has the focus and the log has been
    // cleared.
    std::function<void(FocusTest&, RouteControl*)> lose;
};

TEST_F(FocusTest, TheFocusGoesWhenTheControlHidesOrLeaves) {
    const LossCase cases[] = {
        {"hidden", [](FocusTest&, RouteControl* c) { c->hide(); }},
        {"its parent hidden",
         [](FocusTest& t, RouteControl* c) {
             // A is moved under C, and leaving the tree costs it the focus. So the focus is
             // grabbed again and the log cleared, leaving only the exit caused by hiding C.
             headless::root()->remove_child(c);
             t.controls[2]->add_child(c);
             c->grab_focus();
             route_log().clear();
             t.controls[2]->hide();
         }},
        {"removed from the tree", [](FocusTest&, RouteControl* c) { headless::root()->remove_child(c); }},
        {"focus mode none", [](FocusTest&, RouteControl* c) { c->set_focus_mode(Control::FOCUS_NONE); }},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh scene, and the fixture's own SetUp has already run, so the old
        // one is torn down first.
        TearDown();
        SetUp();
        RouteControl* a = controls[0];
        a->grab_focus();
        route_log().clear();
        c.lose(*this, a);
        EXPECT_FALSE(a->has_focus());
        EXPECT_EQ(focus_log(), Log{"A:focus_exited"});
        // A control with no parent is out of the tree and no longer freed through another node, so
        // it is freed here and its slot nulled for TearDown.
        if (a->get_parent() == nullptr) {
            memdelete(a);
            controls[0] = nullptr;
        }
    }
}

TEST_F(FocusTest, KeysGoToTheFocusedControlOnly) {
    headless::press_key(KEY_A, U'a');
    headless::step(1.0 / 60.0);
    // With no control focused, the key reaches no control's gui_input, so the log stays empty.
    EXPECT_TRUE(route_log().empty());
    controls[1]->grab_focus();
    route_log().clear();
    headless::press_key(KEY_A, U'a');
    headless::step(1.0 / 60.0);
    // Only B, the focus owner, logs the key; A and C, which are in the tree too, log nothing.
    EXPECT_EQ(route_log(), Log{"B:gui_input:InputEventKey"});
}

} // namespace
