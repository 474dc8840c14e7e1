// Instancing scenes: extension classes by their registered names with their
// properties set through the bound setters, engine classes with their own
// properties, instanced sub-scenes, inherited scenes and unknown classes.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/compressed_texture2d.hpp>
#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

namespace scene_test {
namespace {

using namespace godot;

class Instantiate : public SceneTest {
protected:
    Node* instantiate(const char* p_path) {
        Ref<PackedScene> scene = ResourceLoader::get_singleton()->load(p_path);
        EXPECT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
        return scene.is_valid() ? scene->instantiate() : nullptr;
    }

    void write_enemy_scene() {
        write("nodes/enemy.tscn", R"([gd_scene format=3 uid="uid://c8k2enemy01"]

[node name="Enemy" type="TestPlayer"]
speed = 3.0
title = "troll"

[node name="DeathTimer" type="Timer" parent="."]
wait_time = 0.75
one_shot = true
)");
    }
};

TEST_F(Instantiate, ExtensionClassGetsItsPropertiesThroughBoundSetters) {
    write("images/avatar.png", png_bytes(2, 3));
    write("player.tscn", R"([gd_scene load_steps=2 format=3]

[ext_resource type="Texture2D" path="res://images/avatar.png" id="1_avatar"]

[node name="Player" type="TestPlayer" node_paths=PackedStringArray("buddy") groups=["players"]]
speed = 5.0
title = "Roman"
tags = PackedStringArray("local", "owner")
tint = Color(1, 0, 0, 1)
place = Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0)
icon = ExtResource("1_avatar")
buddy = NodePath("Camera/Label")
metadata/player_id = 77

[node name="Camera" type="Node" parent="."]

[node name="Label" type="Node" parent="Camera"]

[node name="AttackTimer" type="Timer" parent="."]
wait_time = 0.5
one_shot = true
autostart = true
)");
    Node* root = instantiate("res://player.tscn");
    ASSERT_NE(root, nullptr);
    auto* player = Object::cast_to<TestPlayer>(root);
    ASSERT_NE(player, nullptr) << root->get_class().utf8().get_data();
    EXPECT_EQ(player->get_name(), StringName("Player"));
    EXPECT_EQ(player->setter_calls, 7);
    EXPECT_EQ(player->get_speed(), 5.0);
    EXPECT_EQ(player->get_title(), "Roman");
    EXPECT_EQ(player->get_tags().size(), 2);
    EXPECT_EQ(player->get_tint(), Color(1, 0, 0, 1));
    EXPECT_EQ(player->get_place().origin, Vector3(0, 2, 0));
    ASSERT_TRUE(player->get_icon().is_valid());
    EXPECT_EQ(player->get_icon()->get_size(), Vector2(2, 3));
    EXPECT_EQ(player->get_buddy(), player->get_node_or_null(NodePath("Camera/Label")));
    EXPECT_NE(player->get_buddy(), nullptr);
    EXPECT_EQ(static_cast<int64_t>(player->get_meta("player_id")), 77);
    EXPECT_TRUE(player->is_in_group("players"));
    EXPECT_EQ(player->get_scene_file_path(), "res://player.tscn");

    auto* timer = player->get_node<Timer>(NodePath("AttackTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->get_wait_time(), 0.5);
    EXPECT_TRUE(timer->is_one_shot());
    EXPECT_TRUE(timer->has_autostart());
    for (const char* child : {"Camera", "Camera/Label", "AttackTimer"}) {
        EXPECT_EQ(player->get_node_or_null(NodePath(child))->get_owner(), player) << child;
    }
    EXPECT_EQ(player->get_child(0)->get_name(), StringName("Camera"));
    EXPECT_EQ(player->get_child(1)->get_name(), StringName("AttackTimer"));
    memdelete(root);
}

TEST_F(Instantiate, InstancedSubSceneKeepsItsPathAndTakesOverrides) {
    write_enemy_scene();
    write("screens/arena.tscn", R"([gd_scene load_steps=2 format=3]

[ext_resource type="PackedScene" path="res://nodes/enemy.tscn" id="1_enemy"]

[node name="Arena" type="Node"]

[node name="EnemyContainer" type="Node" parent="."]

[node name="12" parent="EnemyContainer" instance=ExtResource("1_enemy")]
speed = 9.0

[node name="DeathTimer" parent="EnemyContainer/12"]
wait_time = 2.0
)");
    Node* arena = instantiate("res://screens/arena.tscn");
    ASSERT_NE(arena, nullptr);
    auto* enemy = arena->get_node<TestPlayer>(NodePath("EnemyContainer/12"));
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(enemy->get_speed(), 9.0);
    EXPECT_EQ(enemy->get_title(), "troll");
    EXPECT_EQ(enemy->get_scene_file_path(), "res://nodes/enemy.tscn");
    EXPECT_EQ(enemy->get_owner(), arena);
    auto* timer = enemy->get_node<Timer>(NodePath("DeathTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->get_wait_time(), 2.0);
    EXPECT_EQ(timer->get_owner(), enemy);
    memdelete(arena);
}

TEST_F(Instantiate, RelativeDependencyPathsStartAtTheScenesFolder) {
    write_enemy_scene();
    write("nodes/pack.tscn", R"([gd_scene load_steps=2 format=3]

[ext_resource type="PackedScene" path="enemy.tscn" id="1_enemy"]

[node name="Pack" type="Node"]

[node name="Enemy" parent="." instance=ExtResource("1_enemy")]
)");
    Node* pack = instantiate("res://nodes/pack.tscn");
    ASSERT_NE(pack, nullptr);
    EXPECT_NE(pack->get_node_or_null(NodePath("Enemy/DeathTimer")), nullptr);
    memdelete(pack);
}

TEST_F(Instantiate, InheritedSceneStartsFromItsBase) {
    write_enemy_scene();
    write("nodes/boss.tscn", R"([gd_scene load_steps=2 format=3]

[ext_resource type="PackedScene" path="res://nodes/enemy.tscn" id="1_enemy"]

[node name="Boss" instance=ExtResource("1_enemy")]
title = "boss"

[node name="Crown" type="Node" parent="."]
)");
    Node* boss = instantiate("res://nodes/boss.tscn");
    ASSERT_NE(boss, nullptr);
    auto* player = Object::cast_to<TestPlayer>(boss);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->get_name(), StringName("Boss"));
    EXPECT_EQ(player->get_title(), "boss");
    EXPECT_EQ(player->get_speed(), 3.0);
    EXPECT_NE(boss->get_node_or_null(NodePath("DeathTimer")), nullptr);
    EXPECT_NE(boss->get_node_or_null(NodePath("Crown")), nullptr);
    EXPECT_EQ(boss->get_scene_file_path(), "res://nodes/boss.tscn");
    memdelete(boss);
}

TEST_F(Instantiate, UnknownClassBecomesAMissingNodeWithAWarning) {
    write("later.tscn", R"([gd_scene format=3]

[node name="Root" type="Node"]

[node name="Coordinator" type="NotYetRegistered" parent="."]
speed = 1.0

[node name="Child" type="Timer" parent="Coordinator"]
)");
    Node* root = instantiate("res://later.tscn");
    ASSERT_NE(root, nullptr);
    auto* missing = root->get_node<MissingNode>(NodePath("Coordinator"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->get_original_class(), "NotYetRegistered");
    EXPECT_NE(root->get_node_or_null(NodePath("Coordinator/Child")), nullptr);
    EXPECT_TRUE(reported("res://later.tscn:5 - Node 'Coordinator' of unknown type 'NotYetRegistered'"));
    memdelete(root);
}

TEST_F(Instantiate, WrongPropertyTypeIsReportedAndTheRestApplies) {
    write("wrong.tscn", R"([gd_scene format=3]

[node name="Player" type="TestPlayer"]
speed = "fast"
title = "still set"
)");
    Node* root = instantiate("res://wrong.tscn");
    ASSERT_NE(root, nullptr);
    auto* player = Object::cast_to<TestPlayer>(root);
    EXPECT_EQ(player->get_speed(), 1.0);
    EXPECT_EQ(player->get_title(), "still set");
    EXPECT_GE(headless::engine_error_count(), 1u);
    memdelete(root);
}

TEST_F(Instantiate, EachInstanceIsItsOwnTree) {
    write_enemy_scene();
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://nodes/enemy.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node* first = scene->instantiate();
    Node* second = scene->instantiate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    headless::root()->add_child(first);
    headless::root()->add_child(second);
    EXPECT_TRUE(Object::cast_to<TestPlayer>(first)->ready_ran);
    EXPECT_NE(first->get_name(), second->get_name()) << "sibling names stay unique";
}

} // namespace
} // namespace scene_test
