// Controls: where a control stands on its canvas, and theme overrides.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/core/memory.hpp>

#include <gtest/gtest.h>

namespace {

using namespace godot;

// One row of the placement table: parent_is_control decides whether a Control sits between the
// Node3D and the child, parent_position is used only in that case, and expected_local is what
// get_position must report after the child is moved to global_position.
struct PlacementCase {
    const char* name;
    bool parent_is_control;
    Vector2 parent_position;
    Vector2 global_position;
    Vector2 expected_local;
};

// Worked case: under a control at (10, 5), a global position of (40, 30) gives a local position of
// (40 - 10, 30 - 5) = (30, 25). Directly under the Node3D, the outer control's (500, 500) is not
// counted, so local equals global.
TEST(ControlPlacement, GlobalPositionCountsControlParentsUpToTheFirstNonCanvasNode) {
    const PlacementCase cases[] = {
        {"under a Node3D", false, Vector2(), Vector2(40, 30), Vector2(40, 30)},
        {"under a control", true, Vector2(10, 5), Vector2(40, 30), Vector2(30, 25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A control above the Node3D is not part of the child's canvas.
        Control* outer = memnew(Control);
        // A far-off position makes any wrong counting of the outer control show up at once as an
        // offset of 500 in the local position.
        outer->set_position(Vector2(500, 500));
        Node3D* body = memnew(Node3D);
        outer->add_child(body);
        Node* parent = body;
        if (c.parent_is_control) {
            Control* control = memnew(Control);
            control->set_position(c.parent_position);
            body->add_child(control);
            parent = control;
        }
        Control* child = memnew(Control);
        parent->add_child(child);
        child->set_global_position(c.global_position);
        EXPECT_EQ(child->get_position(), c.expected_local);
        EXPECT_EQ(child->get_global_position(), c.global_position);
        // Deleting outer also frees body and every node below it, so each case starts from an
        // empty hierarchy.
        memdelete(outer);
    }
}

// The override is stored and read back under the same name. Removing the font size override makes
// has_theme_font_size_override false again.
TEST(ControlPlacement, ThemeOverridesAreKeptByName) {
    Label* label = memnew(Label);
    EXPECT_FALSE(label->has_theme_color_override("font_color"));
    label->add_theme_color_override("font_color", Color(1, 0.5, 0.25, 1));
    label->add_theme_font_size_override("font_size", 80);
    EXPECT_TRUE(label->has_theme_color_override("font_color"));
    EXPECT_EQ(label->get_theme_color("font_color"), Color(1, 0.5, 0.25, 1));
    EXPECT_EQ(label->get_theme_font_size("font_size"), 80);
    label->remove_theme_font_size_override("font_size");
    EXPECT_FALSE(label->has_theme_font_size_override("font_size"));
    memdelete(label);
}

} // namespace
