// The host's picture of a match: a known scene of the game's own nodes (an
// island, two players' characters, one enemy of each kind, gold, a spear and
// a control on top) drawn as the host draws it, and a few pixels sampled where
// each mark must be.
#include "game_world_legend.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>

#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using godot::Vector3;

struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    double distance_to(const Rgb& p_other) const {
        return std::abs(r - p_other.r) + std::abs(g - p_other.g) + std::abs(b - p_other.b);
    }
    double brightness() const { return r + g + b; }
};

// A written picture, read back pixel by pixel.
class Picture {
public:
    explicit Picture(const std::filesystem::path& p_file)
        : surface(cairo_image_surface_create_from_png(p_file.c_str()), &cairo_surface_destroy) {}

    bool ok() const { return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }

    Rgb at(const godot::Vector2& p_point) const {
        const int x = static_cast<int>(std::lround(p_point.x));
        const int y = static_cast<int>(std::lround(p_point.y));
        const unsigned char* row =
            cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        const auto pixel = *reinterpret_cast<const uint32_t*>(row + 4 * x);
        return {((pixel >> 16) & 0xff) / 255.0, ((pixel >> 8) & 0xff) / 255.0, (pixel & 0xff) / 255.0};
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
};

class WorldPicture : public brondavel_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        headless::set_screen_size(godot::Vector2(800, 600));
        world = memnew(godot::Node3D);
        world->set_name("World");
        add_to_root(world);

        // A 20 x 20 island, its top at y = 0.
        auto* island = memnew(godot::StaticBody3D);
        auto* shape = memnew(godot::CollisionShape3D);
        godot::Ref<godot::BoxShape3D> box;
        box.instantiate();
        box->set_size(Vector3(20, 1, 20));
        shape->set_shape(box);
        island->add_child(shape);
        island->set_position(Vector3(0, -0.5f, 0));
        world->add_child(island);
    }

    void TearDown() override {
        headless::set_screen_size(godot::Vector2(1152, 648));
        EngineTest::TearDown();
    }

    godot::Node3D* place(const std::string& p_scene, const Vector3& p_at) {
        auto* node = godot::Object::cast_to<godot::Node3D>(brondavel_test::instantiate_game_scene(p_scene));
        if (node == nullptr) {
            ADD_FAILURE() << p_scene << " did not instance";
            return nullptr;
        }
        world->add_child(node);
        node->set_global_position(p_at);
        return node;
    }

    // A player's character, as the game screen makes one: its player's id, its name.
    godot::Node3D* character(int64_t p_player_id, const std::string& p_name, const Vector3& p_at) {
        godot::Node3D* soldier = place("res://assets/characters/roman/roman_soldier.tscn", p_at);
        if (soldier != nullptr) {
            soldier->set_meta("player_id", p_player_id);
            soldier->get_node<godot::Label3D>("NameLabel")->set_text(godot::String::utf8(p_name.c_str()));
        }
        return soldier;
    }

    godot::Node3D* world = nullptr;
    brondavel_test::TempDir dir{"brondavel-world-picture"};
};

TEST_F(WorldPicture, EachMarkIsDrawnWhereItsNodeStands) {
    const Vector3 ada(-5, 0, -5);
    const Vector3 bo(5, 0, 5);
    godot::Node3D* own = character(1, "Ada", ada);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(character(2, "Bo", bo), nullptr);
    // Ada's is the player's own character: its camera is the current one.
    own->get_node<godot::Camera3D>("Camera3D")->make_current();
    // One enemy of each kind (the balloctopus' body is 0.7 units round, the troll's 0.6).
    const Vector3 balloctopus(-5, 0, 5);
    const Vector3 shadow_bat(5, 0, -5);
    const Vector3 troll(0, 0, 7);
    place("res://assets/enemies/balloctopus/balloctopus.tscn", balloctopus);
    place("res://assets/enemies/shadowbat/shadowbat.tscn", shadow_bat);
    place("res://assets/enemies/troll/troll.tscn", troll);
    const Vector3 gold(0, 0, -7);
    place("res://assets/consumables/jewel/jewel.tscn", gold);
    const Vector3 spear(7, 4, 0);
    place("res://assets/combat/falling_spear/falling_spear.tscn", spear);
    // The interface on top: a box over the picture's top-left corner.
    auto* box = memnew(godot::ColorRect);
    box->set_color(godot::Color(1, 0, 0, 1));
    box->set_position(godot::Vector2(0, 0));
    box->set_size(godot::Vector2(40, 40));
    add_to_root(box);

    // The view: from above the island's middle, north up, the island filling the height less a margin.
    const auto view = headless::world_view();
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->to_picture(Vector3(0, 0, 0)), godot::Vector2(400, 300));
    EXPECT_LT(view->to_picture(Vector3(0, 0, -5)).y, 300.0f); // north is up
    EXPECT_GT(view->to_picture(Vector3(5, 0, 0)).x, 400.0f);  // east is to the right
    EXPECT_GT(view->pixels_per_unit * 20, 600 * 0.85);
    EXPECT_LE(view->pixels_per_unit * 20, 600.0);

    const auto file = dir / "world.png";
    std::string error;
    ASSERT_TRUE(headless::write_screenshot(file, game_world_legend(), error)) << error;
    const Picture picture(file);
    ASSERT_TRUE(picture.ok());
    ASSERT_EQ(picture.width(), 800);
    ASSERT_EQ(picture.height(), 600);
    const auto at = [&](const Vector3& p_point) { return picture.at(view->to_picture(p_point)); };
    const auto near = [](const Rgb& p_a, const Rgb& p_b) { return p_a.distance_to(p_b) < 0.1; };

    const Rgb sea = picture.at(godot::Vector2(790, 590));
    const Rgb ground = at(Vector3(-8, 0, 0));
    EXPECT_GT(sea.b, sea.r) << "the sea around the island";
    EXPECT_GT(ground.g, ground.r) << "the island's ground";
    EXPECT_GT(ground.g, ground.b);
    EXPECT_FALSE(near(sea, ground));
    const Rgb control = picture.at(godot::Vector2(10, 10));
    EXPECT_TRUE(near(control, Rgb{1, 0, 0})) << "the control is drawn over the world";

    // Each player's disc in a colour of its own.
    const Rgb ada_disc = at(ada);
    const Rgb bo_disc = at(bo);
    EXPECT_FALSE(near(ada_disc, ground));
    EXPECT_FALSE(near(bo_disc, ground));
    EXPECT_FALSE(near(ada_disc, bo_disc));
    // Each name above its disc: white letters.
    for (const Vector3& named : {ada, bo}) {
        const godot::Vector2 centre = view->to_picture(named);
        int white = 0;
        for (int y = static_cast<int>(centre.y) - 40; y < static_cast<int>(centre.y) - 10; ++y) {
            for (int x = static_cast<int>(centre.x) - 25; x <= static_cast<int>(centre.x) + 25; ++x) {
                white += picture.at(godot::Vector2(x, y)).brightness() > 2.8 ? 1 : 0;
            }
        }
        EXPECT_GT(white, 10) << "a name above the disc at " << centre.x << ", " << centre.y;
    }
    // The hit areas of the player's own character (its swirl reaches 2.2 units) tint the ground; the other's do not.
    const Vector3 aside(-1.8f, 0, 0);
    EXPECT_GT(at(ada + aside).brightness(), ground.brightness() + 0.1);
    EXPECT_TRUE(near(at(bo + aside), ground));

    // Three kinds of enemy, three marks: each its own colour, and the troll's square fills
    // a corner that the balloctopus' circle leaves to the ground.
    const Rgb circle = at(balloctopus);
    const Rgb triangle = at(shadow_bat);
    const Rgb square = at(troll);
    for (const Rgb& mark : {circle, triangle, square}) {
        EXPECT_FALSE(near(mark, ground));
    }
    EXPECT_FALSE(near(circle, triangle));
    EXPECT_FALSE(near(circle, square));
    EXPECT_FALSE(near(triangle, square));
    EXPECT_TRUE(near(at(troll + Vector3(0.45f, 0, 0.45f)), square));
    EXPECT_TRUE(near(at(balloctopus + Vector3(0.58f, 0, 0.58f)), ground));

    const Rgb jewel = at(gold);
    EXPECT_GT(jewel.r, 0.8) << "gold is yellow";
    EXPECT_GT(jewel.g, 0.6);
    EXPECT_LT(jewel.b, 0.3);
    const Rgb steel = at(spear);
    EXPECT_GT(steel.brightness(), 2.0) << "a spear in flight, wherever its height";
    EXPECT_FALSE(near(steel, ground));
}

TEST_F(WorldPicture, WithoutAWorldThePictureIsTheInterfaceAlone) {
    world->queue_free();
    world = nullptr;
    headless::step(1.0 / 60.0);
    EXPECT_FALSE(headless::world_view().has_value());
    const auto file = dir / "interface.png";
    std::string error;
    ASSERT_TRUE(headless::write_screenshot(file, game_world_legend(), error)) << error;
    const Picture picture(file);
    ASSERT_TRUE(picture.ok());
    const Rgb background = picture.at(godot::Vector2(400, 300));
    EXPECT_NEAR(background.r, background.g, 0.01) << "the plain grey of a screen without a world";
    EXPECT_NEAR(background.g, background.b, 0.01);
}

} // namespace
