// The focus-reporting line edit: touches inside and outside its rectangle
// (edges included), clicks and focus changes, all as injected input.
#include "widget_signal_recorder.hpp"
#include "widget_test.hpp"

#include "screen_ui/common/focus_line_edit.hpp"

#include <godot_cpp/classes/line_edit.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace godot;
using ui_test::WidgetSignalRecorder;

const std::string TRUE_ = "signal_is_focus_typing:true";
const std::string FALSE_ = "signal_is_focus_typing:false";

class FocusLineEditTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        WidgetSignalRecorder::register_once();
        recorder = add_to_root(memnew(WidgetSignalRecorder));
        // The field covers x 100 to 300 and y 50 to 90; a plain line edit sits below it.
        field = memnew(FocusLineEdit);
        field->set_position(Vector2(100, 50));
        field->set_size(Vector2(200, 40));
        add_to_root(field);
        other = memnew(LineEdit);
        other->set_position(Vector2(100, 200));
        other->set_size(Vector2(200, 40));
        add_to_root(other);
        recorder->listen(field, {"signal_is_focus_typing"});
        // Touches alone: no mouse click made from them.
        headless::set_pointer_emulation(false, false);
    }
    void TearDown() override {
        headless::set_pointer_emulation(false, true);
        WidgetTest::TearDown();
    }

    WidgetSignalRecorder* recorder = nullptr;
    FocusLineEdit* field = nullptr;
    LineEdit* other = nullptr;
};

struct TouchCase {
    const char* what;
    Vector2 at;
    bool pressed;
    std::vector<std::string> emitted;
};

void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.what; }

class FocusLineEditTouchTest : public FocusLineEditTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(FocusLineEditTouchTest, ReportsWhereATouchLands) {
    const TouchCase& c = GetParam();
    send(touch(c.at, c.pressed));
    EXPECT_EQ(recorder->log, c.emitted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FocusLineEditTouchTest,
    ::testing::Values(TouchCase{"the middle", Vector2(200, 70), true, {TRUE_}},
                      TouchCase{"the top-left corner belongs to it", Vector2(100, 50), true, {TRUE_}},
                      TouchCase{"just inside the bottom-right corner", Vector2(299.5f, 89.5f), true, {TRUE_}},
                      TouchCase{"the right edge is outside", Vector2(300, 70), true, {FALSE_}},
                      TouchCase{"the bottom edge is outside", Vector2(200, 90), true, {FALSE_}},
                      TouchCase{"left of the left edge", Vector2(99.5f, 70), true, {FALSE_}},
                      TouchCase{"above the top edge", Vector2(200, 49.5f), true, {FALSE_}},
                      TouchCase{"far away", Vector2(700, 500), true, {FALSE_}},
                      TouchCase{"a release inside", Vector2(200, 70), false, {}},
                      TouchCase{"a release outside", Vector2(700, 500), false, {}}));

TEST_F(FocusLineEditTest, ATouchOutsideTakesTheFocusAndReportsFalseTwice) {
    field->grab_focus();
    recorder->log.clear();
    send(touch(Vector2(700, 500)));
    EXPECT_FALSE(field->has_focus());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{FALSE_, FALSE_}));
}

TEST_F(FocusLineEditTest, AClickIntoTheFieldAndAClickIntoAnotherReportTrueThenFalse) {
    headless::click(headless::centre_of(field));
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(field->has_focus());
    headless::click(headless::centre_of(other));
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(other->has_focus());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{TRUE_, FALSE_}));
}

TEST_F(FocusLineEditTest, TheTouchGoesOnToTheRestOfTheScene) {
    // The field does not keep the touch: a touch on the other field still
    // reaches it (and, with mouse emulation, focuses it).
    headless::set_pointer_emulation(false, true);
    field->grab_focus();
    recorder->log.clear();
    headless::tap(headless::centre_of(other));
    headless::step(1.0 / 60.0);
    EXPECT_TRUE(other->has_focus());
    EXPECT_EQ(recorder->log, (std::vector<std::string>{FALSE_, FALSE_}));
}

} // namespace
