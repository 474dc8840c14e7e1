// Theme look-up: a control's override, then the themes of the control and its parents, then the default theme.
#include "control_signal_recorder.hpp"
#include "engine_test_environment.hpp"
#include "layout_test_support.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/font_file.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/theme.hpp>
#include <godot_cpp/classes/v_box_container.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace godot;

using ThemeTest = ControlSignalTest;

const Color RED(1, 0, 0, 1);
const Color GREEN(0, 1, 0, 1);
const Color BLUE(0, 0, 1, 1);
const Color YELLOW(1, 1, 0, 1);

// A label under a parent control, each with a theme of its own (empty until a case fills it).
struct Themed {
    Control* parent = nullptr;
    Label* label = nullptr;
    Ref<Theme> parent_theme;
    Ref<Theme> own_theme;

    Themed() {
        parent_theme.instantiate();
        own_theme.instantiate();
        parent = memnew(Control);
        label = memnew(Label);
        parent->add_child(label);
        headless::root()->add_child(parent);
        parent->set_theme(parent_theme);
        label->set_theme(own_theme);
    }
    ~Themed() { memdelete(parent); }
};

struct ColorCase {
    const char* name;
    std::function<void(Themed&)> arrange;
    Color expected;
};

TEST_F(ThemeTest, ColorsResolveOverrideThenOwnThemeThenParentThemeThenDefault) {
    const ColorCase cases[] = {
        {"default theme", [](Themed&) {}, Color(1, 1, 1, 1)},
        {"parent theme", [](Themed& t) { t.parent_theme->set_color("font_color", "Label", RED); }, RED},
        {"own theme before the parent's",
         [](Themed& t) {
             t.parent_theme->set_color("font_color", "Label", RED);
             t.own_theme->set_color("font_color", "Label", BLUE);
         },
         BLUE},
        {"override before every theme",
         [](Themed& t) {
             t.parent_theme->set_color("font_color", "Label", RED);
             t.own_theme->set_color("font_color", "Label", BLUE);
             t.label->add_theme_color_override("font_color", GREEN);
         },
         GREEN},
        {"removed override",
         [](Themed& t) {
             t.own_theme->set_color("font_color", "Label", BLUE);
             t.label->add_theme_color_override("font_color", GREEN);
             t.label->remove_theme_color_override("font_color");
         },
         BLUE},
        {"a parent theme's base class item before the default theme's own",
         [](Themed& t) { t.parent_theme->set_color("font_color", "Control", YELLOW); }, YELLOW},
        {"another class's item is not used", [](Themed& t) { t.own_theme->set_color("font_color", "Button", RED); },
         Color(1, 1, 1, 1)},
        {"a type variation first",
         [](Themed& t) {
             t.parent_theme->set_color("font_color", "Label", RED);
             t.parent_theme->set_color("font_color", "HeaderLabel", GREEN);
             t.label->set_theme_type_variation("HeaderLabel");
         },
         GREEN},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Themed t;
        c.arrange(t);
        EXPECT_EQ(t.label->get_theme_color("font_color"), c.expected);
    }
}

TEST_F(ThemeTest, AnExplicitTypeSkipsTheOverrides) {
    Themed t;
    t.label->add_theme_color_override("font_color", GREEN);
    EXPECT_EQ(t.label->get_theme_color("font_color", "Label"), GREEN);
    EXPECT_EQ(t.label->get_theme_color("font_color", "Button"), Color(0.875f, 0.875f, 0.875f, 1));
    EXPECT_TRUE(t.label->has_theme_color_override("font_color"));
    EXPECT_TRUE(t.label->has_theme_color("font_color"));
    EXPECT_FALSE(t.label->has_theme_color("no_such_color"));
    EXPECT_EQ(t.label->get_theme_color("no_such_color"), Color(0, 0, 0, 1));
}

struct FontSizeCase {
    const char* name;
    std::function<void(Themed&)> arrange;
    int32_t expected;
};

TEST_F(ThemeTest, FontSizesFallBackToTheNearestDefaultFontSize) {
    const FontSizeCase cases[] = {
        {"engine default", [](Themed&) {}, 16},
        {"parent theme's default", [](Themed& t) { t.parent_theme->set_default_font_size(24); }, 24},
        {"own theme's default before the parent's",
         [](Themed& t) {
             t.parent_theme->set_default_font_size(24);
             t.own_theme->set_default_font_size(30);
         },
         30},
        {"a parent theme's item before an own default",
         [](Themed& t) {
             t.parent_theme->set_font_size("font_size", "Label", 40);
             t.own_theme->set_default_font_size(30);
         },
         40},
        {"override", [](Themed& t) { t.label->add_theme_font_size_override("font_size", 80); }, 80},
    };
    for (const FontSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Themed t;
        c.arrange(t);
        EXPECT_EQ(t.label->get_theme_font_size("font_size"), c.expected);
    }
}

// A label's minimum size follows its font size: 0.6 x the size per character, 1.4 x the size per line.
TEST_F(ThemeTest, TheFontSizeSetsTheTextMetrics) {
    Themed t;
    t.label->set_text("Score\n12");
    EXPECT_EQ(t.label->get_combined_minimum_size(), Vector2(48, 45));
    t.label->add_theme_font_size_override("font_size", 80);
    EXPECT_EQ(t.label->get_combined_minimum_size(), Vector2(240, 224));
    t.label->set_text("");
    EXPECT_EQ(t.label->get_combined_minimum_size(), Vector2(0, 112));
    auto* button = memnew(Button);
    button->set_text("OK");
    t.parent->add_child(button);
    EXPECT_EQ(button->get_combined_minimum_size(), Vector2(28, 31));
}

TEST_F(ThemeTest, ConstantsAndStyleBoxesOfTheDefaultTheme) {
    auto* box = memnew(VBoxContainer);
    headless::root()->add_child(box);
    EXPECT_EQ(box->get_theme_constant("separation"), 4);
    box->add_theme_constant_override("separation", 9);
    EXPECT_EQ(box->get_theme_constant("separation"), 9);
    auto* button = memnew(Button);
    box->add_child(button);
    Ref<StyleBox> normal = button->get_theme_stylebox("normal");
    ASSERT_TRUE(normal.is_valid());
    EXPECT_EQ(normal->get_minimum_size(), Vector2(8, 8));
    memdelete(box);
}

// Fonts are values: held and found as the other items, with no default font.
TEST_F(ThemeTest, FontsResolveLikeTheOtherItems) {
    Themed t;
    EXPECT_TRUE(t.label->get_theme_font("font").is_null());
    EXPECT_FALSE(t.label->has_theme_font("font"));
    Ref<FontFile> themed;
    themed.instantiate();
    Ref<FontFile> overriding;
    overriding.instantiate();
    t.parent_theme->set("Label/fonts/font", themed);
    EXPECT_EQ(t.label->get_theme_font("font").ptr(), themed.ptr());
    t.label->set("theme_override_fonts/font", overriding);
    EXPECT_EQ(t.label->get_theme_font("font").ptr(), overriding.ptr());
    EXPECT_TRUE(t.label->has_theme_font_override("font"));
    t.label->remove_theme_font_override("font");
    EXPECT_EQ(t.label->get_theme_font("font").ptr(), themed.ptr());
}

TEST_F(ThemeTest, ANewParentThemeReachesTheSubtree) {
    Themed t;
    recorder->listen(t.label, {"minimum_size_changed"});
    t.label->set_text("Hi");
    headless::flush_deferred_calls();
    recorder->log.clear();
    Ref<Theme> bigger;
    bigger.instantiate();
    bigger->set_default_font_size(32);
    t.parent->set_theme(bigger);
    headless::flush_deferred_calls();
    EXPECT_EQ(t.label->get_theme_font_size("font_size"), 32);
    EXPECT_EQ(t.label->get_size(), Vector2(39, 45));
    EXPECT_EQ(recorder->log, std::vector<std::string>{"minimum_size_changed"});
}

} // namespace
