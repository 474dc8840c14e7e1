// A scene with every control the screens use: loaded, added to the root and run for a frame, each control has
// the rect its anchors, offsets, containers and theme give, and the scene's theme overrides are in place.
#include "engine_test_environment.hpp"
#include "layout_test_support.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/theme.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace godot;

class SceneLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::clear_engine_messages();
        headless::set_resource_dir(BRONDAVEL_CONTROLS_FIXTURES);
        Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://layout_controls.tscn");
        ASSERT_TRUE(scene.is_valid());
        screen = Object::cast_to<Control>(scene->instantiate());
        ASSERT_NE(screen, nullptr);
        headless::root()->add_child(screen);
        headless::step();
    }
    void TearDown() override { memdelete(screen); }

    template <typename T = Control>
    T* at(const char* p_path) const {
        return screen->get_node<T>(NodePath(p_path));
    }

    Control* screen = nullptr;
};

TEST_F(SceneLayoutTest, EveryControlHasItsRect) {
    struct Case {
        const char* path;
        std::string global_rect;
    };
    const Case cases[] = {
        {".", rect_text(0, 0, 1152, 648)},
        {"Background", rect_text(0, 0, 1152, 648)},
        // Centred 200 x 100, grown both ways to its children's 200 high.
        {"Box", rect_text(476, 224, 200, 200)},
        {"Box/Status", rect_text(476, 224, 200, 112)},
        {"Box/Name", rect_text(476, 348, 200, 28)},
        {"Box/Card", rect_text(476, 388, 200, 36)},
        {"Box/Card/Row", rect_text(482, 388, 194, 36)},
        {"Box/Card/Row/Ready", rect_text(482, 388, 68, 36)},
        {"Box/Card/Row/Volume", rect_text(554, 388, 122, 36)},
        {"TopBar", rect_text(0, 0, 1152, 40)},
        // A label keeps its own height and sits in the middle of the 32 its margins leave.
        {"TopBar/Title", rect_text(16, 10, 1136, 28)},
        {"Players", rect_text(852, 448, 300, 200)},
        {"Players/List", rect_text(852, 448, 280, 500)},
        {"Grid", rect_text(10, 500, 100, 40)},
        {"Grid/A", rect_text(10, 500, 20, 20)},
        {"Grid/B", rect_text(34, 500, 30, 20)},
        {"Grid/C", rect_text(10, 524, 20, 10)},
        {"Centre", rect_text(900, 10, 100, 50)},
        {"Centre/Gear", rect_text(934, 19, 32, 32)},
        {"Frame", rect_text(600, 500, 100, 60)},
        {"Progress", rect_text(200, 600, 200, 27)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Control* control = at(c.path);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(rect_text(control->get_global_rect()), c.global_rect);
    }
    EXPECT_TRUE(headless::engine_messages().empty());
}

TEST_F(SceneLayoutTest, TheScenesThemeAndOverridesApply) {
    auto* status = at<Label>("Box/Status");
    auto* name = at<Label>("Box/Name");
    EXPECT_EQ(status->get_theme_color("font_color"), Color(0, 1, 0, 1));
    EXPECT_EQ(status->get_theme_font_size("font_size"), 80);
    EXPECT_EQ(status->get("theme_override_font_sizes/font_size"), Variant(int64_t(80)));
    EXPECT_EQ(status->get_horizontal_alignment(), HORIZONTAL_ALIGNMENT_CENTER);
    EXPECT_EQ(name->get_theme_color("font_color"), Color(1, 0, 0, 1));
    EXPECT_EQ(name->get_theme_font_size("font_size"), 20);
    EXPECT_EQ(at<Label>("TopBar/Title")->get_theme_color("font_color"), Color(1, 0, 0, 1));
    EXPECT_EQ(at<CheckButton>("Box/Card/Row/Ready")->get_theme_color("font_color"), Color(0.875f, 0.875f, 0.875f, 1));
    EXPECT_EQ(at<VBoxContainer>("Box")->get_theme_constant("separation"), 12);
    auto* other_box = memnew(VBoxContainer);
    screen->add_child(other_box);
    EXPECT_EQ(other_box->get_theme_constant("separation"), 8);
    EXPECT_TRUE(at("Box/Card")->has_theme_stylebox_override("panel"));
}

TEST_F(SceneLayoutTest, TheScrollContainerScrollsTheListAndTheWindowResizeMovesTheScreen) {
    auto* players = at<ScrollContainer>("Players");
    EXPECT_DOUBLE_EQ(players->get_v_scroll_bar()->get_max(), 500);
    players->set("scroll_vertical", 1000);
    headless::step();
    EXPECT_EQ(players->get_v_scroll(), 300);
    EXPECT_EQ(rect_text(at("Players/List")->get_rect()), rect_text(0, -300, 280, 500));

    headless::set_screen_size(Vector2(800, 600));
    headless::step();
    EXPECT_EQ(rect_text(at("Players")->get_global_rect()), rect_text(500, 400, 300, 200));
    EXPECT_EQ(rect_text(at("Box")->get_global_rect()), rect_text(300, 200, 200, 200));
    EXPECT_EQ(rect_text(at("TopBar")->get_global_rect()), rect_text(0, 0, 800, 40));
    headless::set_screen_size(Vector2(1152, 648));
}

// A theme in its own resource file, named by the scene as an external resource.
TEST(SceneThemeTest, AThemeFileAppliesToTheSceneItIsSetOn) {
    headless::clear_engine_messages();
    headless::set_resource_dir(BRONDAVEL_CONTROLS_FIXTURES);
    Ref<Theme> theme = ResourceLoader::get_singleton()->load("res://lobby_theme.tres", "Theme");
    ASSERT_TRUE(theme.is_valid());
    EXPECT_EQ(theme->get_default_font_size(), 24);
    EXPECT_EQ(theme->get_constant("separation", "HBoxContainer"), 20);

    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://themed_row.tscn");
    ASSERT_TRUE(scene.is_valid());
    auto* row = Object::cast_to<HBoxContainer>(scene->instantiate());
    ASSERT_NE(row, nullptr);
    headless::root()->add_child(row);
    headless::step();
    auto* kick = row->get_node<Button>("Kick");
    auto* ready = row->get_node<Button>("Ready");
    EXPECT_EQ(row->get_theme().ptr(), theme.ptr()); // one copy, from the loader's cache
    EXPECT_EQ(kick->get_theme_color("font_color"), Color(1, 1, 0, 1));
    // "Kick" at 24: 4 x 14.4 -> 58 by 34, inside margins of 10 and 5; "Ready" at 16: 48 by 23.
    EXPECT_EQ(rect_text(kick->get_rect()), rect_text(0, 0, 78, 50));
    EXPECT_EQ(rect_text(ready->get_rect()), rect_text(98, 0, 68, 50));
    EXPECT_TRUE(headless::engine_messages().empty());
    memdelete(row);
}

TEST(SceneThemeTest, AResourceFileOfAnotherTypeIsRefused) {
    headless::set_print_engine_messages(false);
    headless::clear_engine_messages();
    headless::set_resource_dir(BRONDAVEL_CONTROLS_FIXTURES);
    Ref<Resource> wrong = ResourceLoader::get_singleton()->load("res://lobby_theme.tres", "StyleBox");
    EXPECT_TRUE(wrong.is_null());
    Ref<Resource> theme = ResourceLoader::get_singleton()->load("res://lobby_theme.tres");
    ASSERT_TRUE(theme.is_valid());
    wrong = ResourceLoader::get_singleton()->load("res://lobby_theme.tres", "StyleBox"); // the cached copy
    EXPECT_TRUE(wrong.is_null());
    EXPECT_FALSE(headless::engine_messages().empty());
    headless::clear_engine_messages();
}

struct BrokenResourceCase {
    const char* name;
    const char* text;
    const char* message;
};

TEST(SceneThemeTest, ResourceFilesThatAreNotReadableFailWithTheirLine) {
    const BrokenResourceCase cases[] = {
        {"no resource section", "[gd_resource type=\"Theme\" format=3]\n",
         "res://broken.tres:2 - Parse Error: The resource file has no [resource] section"},
        {"a scene header", "[gd_scene format=3]\n\n[resource]\n",
         "res://broken.tres:1 - Parse Error: Expected '[gd_resource]' at the start of a resource file"},
        {"a node section", "[gd_resource type=\"Theme\" format=3]\n\n[node name=\"A\" type=\"Control\"]\n",
         "res://broken.tres:3 - Parse Error: Unexpected section [node] in a resource file"},
        {"an unknown type", "[gd_resource type=\"Nothing\" format=3]\n\n[resource]\n",
         "res://broken.tres:1 - Parse Error: Resource type 'Nothing' cannot be made here"},
        {"two resource sections", "[gd_resource type=\"Theme\" format=3]\n\n[resource]\n\n[resource]\n",
         "res://broken.tres:5 - Parse Error: A second [resource] section"},
    };
    brondavel_test::TempDir project("brondavel-controls");
    headless::set_resource_dir(project.path());
    headless::set_print_engine_messages(false);
    for (const BrokenResourceCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless::clear_engine_messages();
        project.write("broken.tres", c.text);
        Ref<Resource> loaded =
            ResourceLoader::get_singleton()->load("res://broken.tres", "", ResourceLoader::CACHE_MODE_IGNORE);
        EXPECT_TRUE(loaded.is_null());
        ASSERT_FALSE(headless::engine_messages().empty());
        EXPECT_EQ(headless::engine_messages().front().text, c.message);
    }
    headless::clear_engine_messages();
}

} // namespace
