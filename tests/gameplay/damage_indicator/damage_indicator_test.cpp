// The floating damage number: its colour bands, its drift and when its label hides.
#include "gameplay_fixture.hpp"

#include "control/damage_indicator.hpp"

#include <godot_cpp/classes/label.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using gameplay_test::GameplayTest;

const char* const SCENE = "res://nodes/damage_indicator/damage_indicator.tscn";
constexpr float PI = 3.14159265358979f;

class DamageIndicatorTest : public GameplayTest {
protected:
    void TearDown() override {
        headless::set_editor_hint(false);
        GameplayTest::TearDown();
    }

    // An indicator under a 3-D node, placed at `start` and set up as the enemy does.
    DamageIndicator* show(int32_t damage, float angle, const godot::Vector2& start = godot::Vector2(400, 300)) {
        auto* indicator = godot::Object::cast_to<DamageIndicator>(add_scene(SCENE));
        indicator->set_global_position(start);
        indicator->set_damage(damage);
        indicator->set_travel_angle(angle);
        return indicator;
    }

    godot::Label* label(DamageIndicator* indicator) {
        return indicator->get_node<godot::Label>(godot::NodePath("DamageLabel"));
    }
};

TEST_F(DamageIndicatorTest, TheNumberIsColouredByItsBandAt80Points) {
    const godot::Color white(1, 1, 1, 1);
    const godot::Color orange(1, 0.6745098f, 0.10980392f, 1);
    const godot::Color purple(0.7490196f, 0.2509804f, 0.7490196f, 1);
    const struct {
        int32_t damage;
        godot::Color colour;
    } cases[] = {
        {1, white},    {100, white},  {101, orange}, {150, orange}, {199, orange},
        {200, purple}, {201, purple}, {300, purple}, {0, white},    {-7, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        DamageIndicator* indicator = show(c.damage, 1.0f);
        EXPECT_EQ(label(indicator)->get_text(), godot::String::num_int64(c.damage));
        EXPECT_EQ(label(indicator)->get_theme_color("font_color"), c.colour);
        EXPECT_EQ(label(indicator)->get_theme_font_size("font_size"), 80);
        EXPECT_EQ(DamageIndicator::colour_for_damage(c.damage), c.colour);
    }
}

TEST_F(DamageIndicatorTest, ItDrifts100PixelsASecondAndHidesOnceAFrameStartsBeyond100) {
    const godot::Vector2 start(400, 300);
    DamageIndicator* indicator = show(42, 0.0f, start);
    // Frames of 0.25 s move it 25 pixels each; the fifth ends at 125, the
    // sixth starts beyond 100: it moves to 150 and hides.
    const struct {
        float distance;
        bool visible;
    } frames[] = {{25, true}, {50, true}, {75, true}, {100, true}, {125, true}, {150, false}, {150, false}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i + 1);
        headless::step(0.25);
        EXPECT_NEAR(indicator->get_global_position().x, start.x + frames[i].distance, 1e-3);
        EXPECT_NEAR(indicator->get_global_position().y, start.y, 1e-3);
        EXPECT_EQ(label(indicator)->is_visible(), frames[i].visible);
    }
}

TEST_F(DamageIndicatorTest, TheAngleGivesTheDirectionOnScreen) {
    const struct {
        const char* name;
        float angle;
        godot::Vector2 moved;
    } cases[] = {
        {"right", 0.0f, godot::Vector2(25, 0)},
        {"down (screen y grows downward)", PI / 2, godot::Vector2(0, 25)},
        {"left", PI, godot::Vector2(-25, 0)},
        {"almost a full turn: right", 6.2831855f, godot::Vector2(25, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const godot::Vector2 start(400, 300);
        DamageIndicator* indicator = show(5, c.angle, start);
        headless::step(0.25);
        const godot::Vector2 moved = indicator->get_global_position() - start;
        EXPECT_NEAR(moved.x, c.moved.x, 1e-3);
        EXPECT_NEAR(moved.y, c.moved.y, 1e-3);
        indicator->queue_free();
    }
}

TEST_F(DamageIndicatorTest, AtSixtyFramesASecondTheLabelHidesAboutASecondLater) {
    DamageIndicator* indicator = show(250, 2.0f);
    int frames = 0;
    while (label(indicator)->is_visible() && frames < 600) {
        headless::step(1.0 / 60.0);
        ++frames;
    }
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 62);
}

TEST_F(DamageIndicatorTest, InsideTheEditorItNeverMoves) {
    headless::set_editor_hint(true);
    const godot::Vector2 start(400, 300);
    DamageIndicator* indicator = show(10, 0.0f, start);
    headless::step(0.25);
    EXPECT_EQ(indicator->get_global_position(), start);
    EXPECT_FALSE(indicator->is_processing());
}

} // namespace
