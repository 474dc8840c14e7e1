// A project whose main scene holds 3D nodes, bodies, an area and an animation
// player, with its sub-resources (shapes, animations, an animation library,
// opaque meshes and materials) in the scene file: it starts as the host starts
// it and runs. The physics settings of project.godot (rate, gravity) apply.
#include "scene_test_support.hpp"

#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/box_mesh.hpp>
#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/label3d.hpp>
#include <godot_cpp/classes/mesh_instance3d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/rigid_body3d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/project.hpp>

#include <string>
#include <vector>

namespace scene_test {
namespace {

using namespace godot;

// A character that walks at its velocity in every physics frame, as the game's do.
class SceneWalker : public CharacterBody3D {
    GDCLASS(SceneWalker, CharacterBody3D)

public:
    void _physics_process(double) override { move_and_slide(); }

protected:
    static void _bind_methods() {}
};

// Records what the area and the animation player report.
class ArenaRecorder : public Node {
    GDCLASS(ArenaRecorder, Node)

public:
    void on_entered(Node* p_body) { events.push_back("entered:" + name_of(p_body)); }
    void on_exited(Node* p_body) { events.push_back("exited:" + name_of(p_body)); }
    void on_finished(const StringName& p_name) {
        events.push_back(std::string("finished:") + String(p_name).utf8().get_data());
    }
    std::vector<std::string> events;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_entered", "body"), &ArenaRecorder::on_entered);
        ClassDB::bind_method(D_METHOD("on_exited", "body"), &ArenaRecorder::on_exited);
        ClassDB::bind_method(D_METHOD("on_finished", "anim_name"), &ArenaRecorder::on_finished);
    }

private:
    static std::string name_of(Node* p_node) { return String(p_node->get_name()).utf8().get_data(); }
};

void register_arena_classes() {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<SceneWalker>();
        ClassDB::register_class<ArenaRecorder>();
        registered = true;
    }
}

// The arena scene; the host's own run of it is in tests/e2e/host.
std::string arena_scene() { return brondavel_test::read_file(BRONDAVEL_ARENA_SCENE); }

std::string project_text(const std::string& p_physics) {
    return "config_version=5\n\n[application]\n\nconfig/name=\"Arena\"\nrun/main_scene=\"res://arena.tscn\"\n\n" +
           p_physics;
}

class PhysicsSceneTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        register_arena_classes();
    }

    // Writes the project and starts it on the fresh engine.
    void start(const std::string& p_physics) {
        write("project.godot", project_text(p_physics));
        write("arena.tscn", arena_scene());
        std::string error;
        auto settings = headless::read_project(project.path(), error);
        ASSERT_TRUE(settings) << error;
        ASSERT_TRUE(headless::start_project(*settings, error)) << error;
        arena = headless::tree()->get_current_scene();
        ASSERT_NE(arena, nullptr);
    }

    template <typename T>
    T* node(const char* p_path) const {
        return Object::cast_to<T>(arena->get_node_or_null(NodePath(p_path)));
    }

    Node* arena = nullptr;
};

TEST_F(PhysicsSceneTest, TheSceneLoadsWithItsSubResourcesAndRuns) {
    start("");
    EXPECT_TRUE(messages().empty()) << messages().front();
    auto* mesh = node<MeshInstance3D>("Ground/Mesh");
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(Object::cast_to<BoxMesh>(mesh->get_mesh().ptr()), nullptr);
    auto* player = node<AnimationPlayer>("Hero/AnimationPlayer");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->get_current_animation(), "idle");
    EXPECT_DOUBLE_EQ(player->get_animation("swing")->get_length(), 0.5);
    EXPECT_EQ(player->get_animation("idle")->get_loop_mode(), Animation::LOOP_LINEAR);
    EXPECT_EQ(node<Label3D>("Hero/Label")->get_text(), "Hero");
    EXPECT_EQ(headless::root()->get_camera_3d(), node<Camera3D>("Camera"));

    auto* recorder = memnew(ArenaRecorder);
    arena->add_child(recorder);
    node<Area3D>("Gate")->connect("body_entered", Callable(recorder, "on_entered"));
    node<Area3D>("Gate")->connect("body_exited", Callable(recorder, "on_exited"));
    player->connect("animation_finished", Callable(recorder, "on_finished"));
    headless::run_frames(30);
    player->play("swing");
    headless::run_frames(150);

    // The hero walked through the gate; the rock came to rest on the ground.
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"finished:swing", "entered:Hero", "exited:Hero"}));
    EXPECT_GT(node<CharacterBody3D>("Hero")->get_position().x, 3.0f);
    auto* rock = node<RigidBody3D>("Rock");
    EXPECT_NEAR(rock->get_position().y, 0.5f, 0.05f);
    EXPECT_TRUE(rock->is_sleeping());
    EXPECT_EQ(player->get_current_animation(), "");
}

TEST_F(PhysicsSceneTest, GravityComesFromTheProjectSettings) {
    start("[physics]\n\n3d/default_gravity=20.0\n");
    headless::run_frames(15); // 15 physics steps of 1/60 s, still in the air
    EXPECT_NEAR(node<RigidBody3D>("Rock")->get_linear_velocity().y, -20.0f * 15.0f / 60.0f, 0.1f);
}

TEST_F(PhysicsSceneTest, AValueOfTheWrongTypeRefusesTheProject) {
    write("project.godot", project_text("[physics]\n\ncommon/physics_ticks_per_second=\"fast\"\n"));
    std::string error;
    EXPECT_FALSE(headless::read_project(project.path(), error));
    EXPECT_NE(error.find("physics/common/physics_ticks_per_second must be a number"), std::string::npos) << error;
}

TEST_F(PhysicsSceneTest, AValueOfAnUnmodelledTypeOnANodeIsLeftOutWithAWarning) {
    write("odd.tscn", "[gd_scene format=3]\n\n[node name=\"Odd\" type=\"Node3D\"]\n"
                      "quaternion = Quaternion(0, 0, 0, 1)\nposition = Vector3(1, 2, 3)\n");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://odd.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node3D* odd = Object::cast_to<Node3D>(scene->instantiate());
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->get_position(), Vector3(1, 2, 3));
    EXPECT_TRUE(reported("res://odd.tscn:4 - Property 'quaternion' of node 'Odd' holds a value of a type this engine "
                         "does not model: it is left out."));
    memdelete(odd);
}

struct RateCase {
    const char* physics;      // the [physics] section
    double frames_per_second; // of the host's fixed clock (--fixed-fps)
    int frames;
    uint64_t physics_frames;
};

class PhysicsRateTest : public PhysicsSceneTest, public ::testing::WithParamInterface<RateCase> {};

// The physics rate is the project's; a fixed frame rate changes only the frame's
// delta, so the physics steps per frame follow.
TEST_P(PhysicsRateTest, PhysicsFramesPerSecondOfTheProject) {
    const RateCase& c = GetParam();
    headless::use_fixed_clock(c.frames_per_second);
    start(c.physics);
    const uint64_t before = Engine::get_singleton()->get_physics_frames();
    headless::run_frames(c.frames);
    EXPECT_EQ(Engine::get_singleton()->get_physics_frames() - before, c.physics_frames);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PhysicsRateTest,
    ::testing::Values(RateCase{"", 60.0, 60, 60}, RateCase{"", 30.0, 30, 60}, RateCase{"", 120.0, 120, 60},
                      RateCase{"[physics]\n\ncommon/physics_ticks_per_second=30\n", 60.0, 60, 30},
                      RateCase{"[physics]\n\ncommon/physics_ticks_per_second=120\n", 60.0, 60, 120},
                      // One frame of a second runs at most max_physics_steps_per_frame steps.
                      RateCase{"", 1.0, 1, 8},
                      RateCase{"[physics]\n\ncommon/max_physics_steps_per_frame=4\n", 1.0, 2, 8}));

} // namespace
} // namespace scene_test
