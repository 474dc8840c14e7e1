// A scene of 2D nodes: a sprite with its texture, scale and visibility, and a
// pickable area with a circle shape that a touch reaches.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

namespace scene_test {
namespace {

using namespace godot;

class TouchCounter : public Node {
    GDCLASS(TouchCounter, Node)

public:
    void on_input_event(Node*, const Ref<InputEvent>&, int64_t p_shape_idx) { shapes.push_back(p_shape_idx); }
    std::vector<int64_t> shapes;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_input_event", "viewport", "event", "shape_idx"),
                             &TouchCounter::on_input_event);
    }
};

constexpr const char* TOGGLE = R"([gd_scene load_steps=3 format=3]

[ext_resource type="Texture2D" path="res://mic.png" id="1_mic"]

[sub_resource type="CircleShape2D" id="CircleShape2D_tap"]
radius = 40.0

[node name="Toggle" type="Area2D"]
position = Vector2(300, 200)
input_pickable = true

[node name="Sprite" type="Sprite2D" parent="."]
visible = false
scale = Vector2(0.5, 0.25)
texture = ExtResource("1_mic")

[node name="Shape" type="CollisionShape2D" parent="."]
shape = SubResource("CircleShape2D_tap")
)";

TEST_F(SceneTest, A2DSceneLoadsAndItsAreaIsTouched) {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<TouchCounter>();
        registered = true;
    }
    write("mic.png", png_bytes(2, 3));
    write("toggle.tscn", TOGGLE);
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://toggle.tscn");
    ASSERT_TRUE(scene.is_valid());
    auto* toggle = Object::cast_to<Area2D>(scene->instantiate());
    ASSERT_NE(toggle, nullptr);
    auto* sprite = Object::cast_to<Sprite2D>(toggle->get_node_or_null(NodePath("Sprite")));
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->get_texture().is_valid());
    EXPECT_EQ(sprite->get_texture()->get_width(), 2);
    EXPECT_EQ(sprite->get_scale(), Vector2(0.5, 0.25));
    EXPECT_FALSE(sprite->is_visible());
    EXPECT_TRUE(messages().empty());

    // Touches alone: no mouse clicks made from them (the engine's shutdown restores the default).
    headless::set_pointer_emulation(false, false);
    auto* counter = memnew(TouchCounter);
    headless::root()->add_child(counter);
    headless::root()->add_child(toggle);
    toggle->connect("input_event", Callable(counter, "on_input_event"));
    for (const Vector2& at : {Vector2(330, 220), Vector2(345, 200), Vector2(300, 241)}) {
        Ref<InputEventScreenTouch> touch;
        touch.instantiate();
        touch->set_position(at);
        touch->set_pressed(true);
        headless::inject_event(touch);
        headless::step(1.0 / 60.0);
    }
    EXPECT_EQ(counter->shapes, std::vector<int64_t>{0});
    memdelete(toggle);
    memdelete(counter);
}

} // namespace
} // namespace scene_test
