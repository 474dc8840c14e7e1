// SceneTree::change_scene_to_file / change_scene_to_packed: the outgoing scene
// leaves the tree at once, the new one enters as the current scene at the end
// of the frame, and the old one is freed then.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/class_registry.hpp>

namespace scene_test {
namespace {

using namespace godot;

class SceneChange : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (const char* name : {"Home", "Lobby", "Game"}) {
            write(std::string("screens/") + name + ".tscn",
                  std::string("[gd_scene format=3]\n\n[node name=\"") + name + "\" type=\"TestPlayer\"]\n");
        }
    }

    static SceneTree* tree() { return headless::tree(); }

    // Starts on the home screen as current scene.
    Node* start_home() {
        EXPECT_EQ(tree()->change_scene_to_file("res://screens/Home.tscn"), OK);
        headless::step();
        return tree()->get_current_scene();
    }
};

TEST_F(SceneChange, NewSceneBecomesCurrentAtTheEndOfTheFrame) {
    Node* home = start_home();
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(home->get_name(), StringName("Home"));
    const uint64_t home_id = home->get_instance_id();

    ASSERT_EQ(tree()->change_scene_to_file("res://screens/Lobby.tscn"), OK);
    EXPECT_EQ(tree()->get_current_scene(), nullptr) << "no current scene until the frame ends";
    EXPECT_FALSE(home->is_inside_tree()) << "the outgoing scene leaves the tree at once";
    EXPECT_TRUE(UtilityFunctions::is_instance_id_valid(static_cast<int64_t>(home_id))) << "and is freed later";
    EXPECT_EQ(headless::root()->get_node_or_null(NodePath("Lobby")), nullptr);

    headless::step();
    Node* lobby = tree()->get_current_scene();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->get_name(), StringName("Lobby"));
    EXPECT_EQ(lobby->get_parent(), headless::root());
    EXPECT_FALSE(UtilityFunctions::is_instance_id_valid(static_cast<int64_t>(home_id)));
    auto* player = Object::cast_to<TestPlayer>(lobby);
    EXPECT_TRUE(player->ready_ran);
    EXPECT_EQ(player->current_scene_at_ready, lobby) << "the new scene is current when it becomes ready";
}

TEST_F(SceneChange, TwoChangesInOneFrameKeepTheLast) {
    start_home();
    ASSERT_EQ(tree()->change_scene_to_file("res://screens/Lobby.tscn"), OK);
    ASSERT_EQ(tree()->change_scene_to_file("res://screens/Game.tscn"), OK);
    headless::step();
    ASSERT_NE(tree()->get_current_scene(), nullptr);
    EXPECT_EQ(tree()->get_current_scene()->get_name(), StringName("Game"));
    EXPECT_EQ(headless::root()->get_child_count(), 1);
    EXPECT_EQ(tree()->get_node_count(), 2) << "root and the game scene; the pending lobby was freed";
}

TEST_F(SceneChange, ChangeToPackedAndReload) {
    start_home();
    Ref<PackedScene> lobby = ResourceLoader::get_singleton()->load("res://screens/Lobby.tscn");
    ASSERT_EQ(tree()->change_scene_to_packed(lobby), OK);
    headless::step();
    Node* first = tree()->get_current_scene();
    ASSERT_NE(first, nullptr);
    const uint64_t first_id = first->get_instance_id();
    ASSERT_EQ(tree()->reload_current_scene(), OK);
    headless::step();
    Node* second = tree()->get_current_scene();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->get_name(), StringName("Lobby"));
    EXPECT_NE(second->get_instance_id(), first_id);
    EXPECT_EQ(second->get_scene_file_path(), "res://screens/Lobby.tscn");
}

TEST_F(SceneChange, FailuresLeaveTheCurrentSceneInPlace) {
    Node* home = start_home();
    EXPECT_EQ(tree()->change_scene_to_file("res://screens/Nowhere.tscn"), ERR_CANT_OPEN);
    EXPECT_EQ(tree()->change_scene_to_packed(Ref<PackedScene>()), ERR_INVALID_PARAMETER);
    headless::step();
    EXPECT_EQ(tree()->get_current_scene(), home);
    EXPECT_TRUE(home->is_inside_tree());
}

TEST_F(SceneChange, CurrentSceneIsForgottenWhenItLeavesTheTree) {
    Node* home = start_home();
    home->queue_free();
    headless::step();
    EXPECT_EQ(tree()->get_current_scene(), nullptr);

    Node* lobby = Object::cast_to<Node>(headless::instantiate("Node"));
    headless::root()->add_child(lobby);
    tree()->set_current_scene(lobby);
    EXPECT_EQ(tree()->get_current_scene(), lobby);
    headless::root()->remove_child(lobby);
    EXPECT_EQ(tree()->get_current_scene(), nullptr);
    memdelete(lobby);
}

TEST_F(SceneChange, PendingChangeAtShutdownIsFreed) {
    start_home();
    ASSERT_EQ(tree()->change_scene_to_file("res://screens/Lobby.tscn"), OK);
    // TearDown shuts the engine down with the lobby still waiting; the sanitizer
    // builds check that both scenes are freed.
}

} // namespace
} // namespace scene_test
