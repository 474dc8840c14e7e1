// Range and its sliders and progress bar: snapping, clamping and when "value_changed" and "changed" fire.
#include "control_signal_recorder.hpp"
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/h_slider.hpp>
#include <godot_cpp/classes/progress_bar.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/slider.hpp>

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

using RangeTest = ControlSignalTest;

std::string value_changed(double p_value) {
    std::ostringstream text;
    text << "value_changed:" << p_value;
    return text.str();
}

struct ValueCase {
    const char* name;
    double min;
    double max;
    double step;
    double set_to;
    double expected;
};

TEST_F(RangeTest, SetValueSnapsToTheStepFromTheMinimumAndClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ValueCase cases[] = {
        {"inside", 0, 100, 1, 42, 42},
        {"rounds down", 0, 100, 1, 42.4, 42},
        {"rounds up", 0, 100, 1, 42.6, 43},
        {"half away from zero", 0, 100, 1, 42.5, 43},
        {"steps count from the minimum", 3, 100, 5, 10, 8},
        {"fractional step", 0, 1, 0.25, 0.6, 0.5},
        {"step zero keeps the value", 0, 100, 0, 12.345, 12.345},
        {"above the maximum", 0, 100, 1, 250, 100},
        {"below the minimum", -10, 10, 1, -25, -10},
        {"snapped past the maximum is clamped", 0, 10, 4, 10, 10},
        {"not a number is ignored", 0, 100, 1, nan, 0},
        {"infinity is ignored", 0, 100, 1, inf, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        Range* range = memnew(Range);
        range->set_step(c.step);
        range->set_min(c.min);
        range->set_max(c.max);
        const double before = range->get_value();
        recorder->listen(range, {"value_changed", "changed"});

        range->set_value(c.set_to);
        EXPECT_DOUBLE_EQ(range->get_value(), c.expected);
        EXPECT_EQ(recorder->log, c.expected == before ? Log{} : Log{value_changed(c.expected)});
        recorder->log.clear();
        memdelete(range);
    }
}

struct ChangeCase {
    const char* name;
    std::function<void(Range*)> change;
    double expected_value;
    double expected_min;
    double expected_max;
    Log expected_log;
};

// Each case starts from min 0, max 100, step 1, value 40.
TEST_F(RangeTest, SignalsFireOnlyOnChanges) {
    const ChangeCase cases[] = {
        {"same value", [](Range* r) { r->set_value(40); }, 40, 0, 100, {}},
        {"same value after snapping", [](Range* r) { r->set_value(40.3); }, 40, 0, 100, {}},
        {"new value", [](Range* r) { r->set_value(41); }, 41, 0, 100, {"value_changed:41"}},
        {"value without signal", [](Range* r) { r->set_value_no_signal(70); }, 70, 0, 100, {}},
        {"minimum below the value", [](Range* r) { r->set_min(10); }, 40, 10, 100, {"changed"}},
        {"minimum above the value", [](Range* r) { r->set_min(50); }, 50, 50, 100, {"value_changed:50", "changed"}},
        {"minimum above the maximum",
         [](Range* r) { r->set_min(150); },
         150,
         150,
         150,
         {"value_changed:150", "changed"}},
        {"same minimum", [](Range* r) { r->set_min(0); }, 40, 0, 100, {}},
        {"maximum below the value", [](Range* r) { r->set_max(30); }, 30, 0, 30, {"value_changed:30", "changed"}},
        {"maximum below the minimum", [](Range* r) { r->set_max(-5); }, 0, 0, 0, {"value_changed:0", "changed"}},
        {"same maximum", [](Range* r) { r->set_max(100); }, 40, 0, 100, {}},
        {"new step keeps the value", [](Range* r) { r->set_step(7); }, 40, 0, 100, {"changed"}},
        {"same step", [](Range* r) { r->set_step(1); }, 40, 0, 100, {}},
        {"value through the property", [](Range* r) { r->set("value", 12.0); }, 12, 0, 100, {"value_changed:12"}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Range* range = memnew(Range);
        range->set_step(1);
        range->set_value(40);
        recorder->listen(range, {"value_changed", "changed"});
        recorder->log.clear();

        c.change(range);
        EXPECT_DOUBLE_EQ(range->get_value(), c.expected_value);
        EXPECT_DOUBLE_EQ(range->get_min(), c.expected_min);
        EXPECT_DOUBLE_EQ(range->get_max(), c.expected_max);
        EXPECT_EQ(recorder->log, c.expected_log);
        memdelete(range);
    }
}

TEST_F(RangeTest, DefaultsOfEachRangeClass) {
    struct DefaultsCase {
        const char* class_name;
        double step;
        Control::FocusMode focus;
    };
    const DefaultsCase cases[] = {
        {"Range", 0.01, Control::FOCUS_NONE},
        {"HSlider", 1.0, Control::FOCUS_ALL},
        {"ProgressBar", 0.01, Control::FOCUS_NONE},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.class_name);
        auto* range = Object::cast_to<Range>(headless::instantiate(c.class_name));
        ASSERT_NE(range, nullptr);
        EXPECT_DOUBLE_EQ(range->get_min(), 0.0);
        EXPECT_DOUBLE_EQ(range->get_max(), 100.0);
        EXPECT_DOUBLE_EQ(range->get_step(), c.step);
        EXPECT_DOUBLE_EQ(range->get_value(), 0.0);
        EXPECT_EQ(range->get_focus_mode(), c.focus);
        memdelete(range);
    }
    EXPECT_TRUE(headless::class_summary("Slider").is_abstract);
    EXPECT_EQ(headless::class_summary("HSlider").parent, "Slider");
    EXPECT_EQ(headless::class_summary("ProgressBar").parent, "Range");
}

TEST_F(RangeTest, AWholeStepSliderReportsWholeValues) {
    HSlider* slider = memnew(HSlider);
    slider->set_max(10);
    recorder->listen(slider, {"value_changed"});
    slider->set_value(3.4);
    slider->set_value(3.2);
    slider->set_value(7.6);
    EXPECT_EQ(recorder->log, (Log{"value_changed:3", "value_changed:8"}));
    memdelete(slider);
}

} // namespace
