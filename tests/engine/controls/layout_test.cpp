// Control geometry: anchors and offsets against the parent's size, the presets, growing to the minimum size,
// the viewport as the parent of a top control, and "resized".
#include "control_signal_recorder.hpp"
#include "engine_test_environment.hpp"
#include "layout_test_support.hpp"

#include <godot_cpp/classes/label.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

using LayoutTest = ControlSignalTest;

// The expected rect text, first inside the 400x300 area and then after the area is resized to
// 600x200.
struct PresetCase {
    Control::LayoutPreset preset;
    std::string in_400x300;
    std::string in_600x200;
};

// A label "Hello" (48 x 23 at the default font size) placed by each preset, then its parent resized.
TEST_F(LayoutTest, PresetsPlaceAtTheMinimumSizeAndFollowTheParent) {
    // Worked numbers: TOP_RIGHT gives x = 400 - 48 = 352, then 600 - 48 = 552. CENTER gives x =
    // (400 - 48) / 2 = 176 and y = (300 - 23) / 2 = 138.5, then 276 and 88.5. The wide presets
    // stretch the spanned axis to the whole parent.
    const PresetCase cases[] = {
        {Control::PRESET_TOP_LEFT, rect_text(0, 0, 48, 23), rect_text(0, 0, 48, 23)},
        {Control::PRESET_TOP_RIGHT, rect_text(352, 0, 48, 23), rect_text(552, 0, 48, 23)},
        {Control::PRESET_BOTTOM_LEFT, rect_text(0, 277, 48, 23), rect_text(0, 177, 48, 23)},
        {Control::PRESET_BOTTOM_RIGHT, rect_text(352, 277, 48, 23), rect_text(552, 177, 48, 23)},
        {Control::PRESET_CENTER_LEFT, rect_text(0, 138.5, 48, 23), rect_text(0, 88.5, 48, 23)},
        {Control::PRESET_CENTER_TOP, rect_text(176, 0, 48, 23), rect_text(276, 0, 48, 23)},
        {Control::PRESET_CENTER_RIGHT, rect_text(352, 138.5, 48, 23), rect_text(552, 88.5, 48, 23)},
        {Control::PRESET_CENTER_BOTTOM, rect_text(176, 277, 48, 23), rect_text(276, 177, 48, 23)},
        {Control::PRESET_CENTER, rect_text(176, 138.5, 48, 23), rect_text(276, 88.5, 48, 23)},
        {Control::PRESET_LEFT_WIDE, rect_text(0, 0, 48, 300), rect_text(0, 0, 48, 200)},
        {Control::PRESET_TOP_WIDE, rect_text(0, 0, 400, 23), rect_text(0, 0, 600, 23)},
        {Control::PRESET_RIGHT_WIDE, rect_text(352, 0, 48, 300), rect_text(552, 0, 48, 200)},
        {Control::PRESET_BOTTOM_WIDE, rect_text(0, 277, 400, 23), rect_text(0, 177, 600, 23)},
        {Control::PRESET_VCENTER_WIDE, rect_text(176, 0, 48, 300), rect_text(276, 0, 48, 200)},
        {Control::PRESET_HCENTER_WIDE, rect_text(0, 138.5, 400, 23), rect_text(0, 88.5, 600, 23)},
        {Control::PRESET_FULL_RECT, rect_text(0, 0, 400, 300), rect_text(0, 0, 600, 200)},
    };
    for (const PresetCase& c : cases) {
        // The trace prints the preset's enum value, which identifies the failing row.
        SCOPED_TRACE(c.preset);
        // A new area for each case, so that no earlier preset or resize carries over.
        Control* area = make_area(Vector2(400, 300));
        auto* label = memnew(Label);
        label->set_text("Hello");
        area->add_child(label);
        // The preset is applied after the label is under the area, so it is computed against the
        // area's 400x300 rect.
        label->set_anchors_and_offsets_preset(c.preset);
        EXPECT_EQ(rect_text(label->get_rect()), c.in_400x300);
        // The second expectation shows that the anchors, not fixed positions, carry the label when
        // its parent changes size.
        area->set_size(Vector2(600, 200));
        EXPECT_EQ(rect_text(label->get_rect()), c.in_600x200);
        memdelete(area);
    }
}

// A margin of 10 gives (400 - 48 - 10, 300 - 23 - 10) = (342, 267) for BOTTOM_RIGHT. For TOP_WIDE
// it gives x = 10, y = 10 and width 400 - 2 * 10 = 380.
TEST_F(LayoutTest, AMarginKeepsThePresetInsideTheEdges) {
    Control* area = make_area(Vector2(400, 300));
    auto* label = memnew(Label);
    label->set_text("Hello");
    area->add_child(label);
    label->set_anchors_and_offsets_preset(Control::PRESET_BOTTOM_RIGHT, Control::PRESET_MODE_MINSIZE, 10);
    EXPECT_EQ(rect_text(label->get_rect()), rect_text(342, 267, 48, 23));
    label->set_anchors_and_offsets_preset(Control::PRESET_TOP_WIDE, Control::PRESET_MODE_MINSIZE, 10);
    EXPECT_EQ(rect_text(label->get_rect()), rect_text(10, 10, 380, 23));
    memdelete(area);
}

// Anchors alone keep the rect where it is: the offsets change to match.
TEST_F(LayoutTest, AnchorsWithoutOffsetsKeepTheRect) {
    // Worked numbers: the right anchor sits at x = 400 and the rect ends at 10 + 100 = 110, so the
    // right offset is 110 - 400 = -290. The bottom offset is 70 - 300 = -230. In 500x400 the right
    // edge becomes 500 - 290 = 210, so the width is 200, and the bottom becomes 170, so the height
    // is 150.
    Control* area = make_area(Vector2(400, 300));
    auto* child = memnew(Control);
    area->add_child(child);
    child->set_position(Vector2(10, 20));
    child->set_size(Vector2(100, 50));
    child->set_anchors_preset(Control::PRESET_FULL_RECT);
    EXPECT_EQ(rect_text(child->get_rect()), rect_text(10, 20, 100, 50));
    EXPECT_FLOAT_EQ(child->get_offset(SIDE_RIGHT), -290);
    EXPECT_FLOAT_EQ(child->get_offset(SIDE_BOTTOM), -230);
    area->set_size(Vector2(500, 400));
    EXPECT_EQ(rect_text(child->get_rect()), rect_text(10, 20, 200, 150));
    memdelete(area);
}

// The rect text expected for one grow direction, applied to both axes.
struct GrowCase {
    const char* name;
    Control::GrowDirection direction;
    std::string rect;
};

// A control with no room (all anchors at the centre, no offsets) takes its minimum size by its grow direction.
TEST_F(LayoutTest, BelowItsMinimumSizeAControlGrowsByItsGrowDirection) {
    // All anchors sit at the centre (200, 150). END grows right and down from there, BEGIN grows
    // left and up to (160, 130), and BOTH splits the 40x20 evenly, giving (180, 140).
    const GrowCase cases[] = {
        {"end", Control::GROW_DIRECTION_END, rect_text(200, 150, 40, 20)},
        {"begin", Control::GROW_DIRECTION_BEGIN, rect_text(160, 130, 40, 20)},
        {"both", Control::GROW_DIRECTION_BOTH, rect_text(180, 140, 40, 20)},
    };
    for (const GrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Control* area = make_area(Vector2(400, 300));
        auto* child = memnew(Control);
        child->set_h_grow_direction(c.direction);
        child->set_v_grow_direction(c.direction);
        child->set_custom_minimum_size(Vector2(40, 20));
        area->add_child(child);
        // set_anchors_preset keeps the current rect by adjusting the offsets. Zeroing all four
        // offsets afterwards collapses the rect onto the anchor point, so only the minimum size
        // gives it any extent.
        child->set_anchors_preset(Control::PRESET_CENTER);
        child->set_offset(SIDE_LEFT, 0);
        child->set_offset(SIDE_TOP, 0);
        child->set_offset(SIDE_RIGHT, 0);
        child->set_offset(SIDE_BOTTOM, 0);
        EXPECT_EQ(rect_text(child->get_rect()), c.rect);
        memdelete(area);
    }
}

// Worked numbers: the global x is 5 + 10 + 1 = 16 and y is 7 + 20 + 2 = 29. Setting the global
// position to (100, 100) leaves a local position of (100 - 15, 100 - 27) = (85, 73).
TEST_F(LayoutTest, GlobalRectAddsTheParentControls) {
    Control* area = make_area(Vector2(400, 300));
    area->set_position(Vector2(5, 7));
    auto* middle = memnew(Control);
    area->add_child(middle);
    middle->set_position(Vector2(10, 20));
    middle->set_size(Vector2(100, 100));
    auto* inner = memnew(Control);
    middle->add_child(inner);
    inner->set_position(Vector2(1, 2));
    inner->set_size(Vector2(3, 4));
    EXPECT_EQ(rect_text(inner->get_global_rect()), rect_text(16, 29, 3, 4));
    inner->set_global_position(Vector2(100, 100));
    EXPECT_EQ(rect_text(inner->get_rect()), rect_text(85, 73, 3, 4));
    memdelete(area);
}

// Both set_size calls are raised to the 50x60 minimum on any axis that falls short. Only the
// in-tree change from 50x60 to 80x60 emits resized. Setting the same size again, or moving the
// control, emits nothing.
TEST_F(LayoutTest, SetSizeStaysAtLeastTheMinimumSizeAndResizedFiresOnChangesInTheTree) {
    Control* area = make_area(Vector2(400, 300));
    auto* child = memnew(Control);
    child->set_custom_minimum_size(Vector2(50, 60));
    recorder->listen(child, {"resized"});
    child->set_size(Vector2(10, 10)); // outside the tree: the size holds, no signal
    EXPECT_EQ(child->get_size(), Vector2(50, 60));
    area->add_child(child);
    child->set_size(Vector2(80, 10));
    EXPECT_EQ(child->get_size(), Vector2(80, 60));
    child->set_size(Vector2(80, 60));
    child->set_position(Vector2(3, 3));
    EXPECT_EQ(recorder->log, Log{"resized"});
    memdelete(area);
}

// A control under a node that is no control takes the viewport's visible rect as its parent's.
TEST_F(LayoutTest, TopControlsFollowTheWindowSize) {
    // A plain Node as the parent means the screen control has no Control above it, so it sizes
    // against the viewport.
    auto* holder = memnew(Node);
    headless::root()->add_child(holder);
    auto* screen = memnew(Control);
    holder->add_child(screen);
    screen->set_anchors_and_offsets_preset(Control::PRESET_FULL_RECT);
    auto* label = memnew(Label);
    label->set_text("Hello");
    screen->add_child(label);
    label->set_anchors_and_offsets_preset(Control::PRESET_CENTER);
    recorder->listen(screen, {"resized"});
    // The expected 1152x648 is the window size at test start. The label is centred at ((1152 - 48)
    // / 2, (648 - 23) / 2) = (552, 312.5).
    EXPECT_EQ(rect_text(screen->get_rect()), rect_text(0, 0, 1152, 648));
    EXPECT_EQ(rect_text(label->get_rect()), rect_text(552, 312.5, 48, 23));

    headless::set_screen_size(Vector2(800, 600));
    EXPECT_EQ(rect_text(screen->get_rect()), rect_text(0, 0, 800, 600));
    // In 800x600 the label sits at ((800 - 48) / 2, (600 - 23) / 2) = (376, 288.5).
    EXPECT_EQ(rect_text(label->get_rect()), rect_text(376, 288.5, 48, 23));
    EXPECT_EQ(recorder->log, Log{"resized"});
    // The default window size is restored so that later tests see 1152x648 again.
    headless::set_screen_size(Vector2(1152, 648));
    memdelete(holder);
}

// The properties are written by name through Object::set and read back through the typed getters.
// The flags are passed as 64-bit integers.
TEST_F(LayoutTest, SizeFlagsAndStretchRatioThroughTheirProperties) {
    auto* control = memnew(Control);
    EXPECT_EQ(static_cast<int64_t>(control->get_h_size_flags()), Control::SIZE_FILL);
    control->set("size_flags_horizontal", int64_t(Control::SIZE_EXPAND_FILL));
    control->set("size_flags_vertical", int64_t(Control::SIZE_SHRINK_CENTER));
    control->set("size_flags_stretch_ratio", 2.5);
    EXPECT_TRUE(control->get_h_size_flags().has_flag(Control::SIZE_EXPAND));
    EXPECT_EQ(static_cast<int64_t>(control->get_v_size_flags()), Control::SIZE_SHRINK_CENTER);
    EXPECT_FLOAT_EQ(control->get_stretch_ratio(), 2.5f);
    control->set("rotation_degrees", 90.0);
    // rotation_degrees 90 is stored in radians, about pi / 2.
    EXPECT_NEAR(control->get_rotation(), 1.5707963, 1e-6);
    memdelete(control);
}

} // namespace
