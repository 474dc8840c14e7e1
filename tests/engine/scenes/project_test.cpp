// Reading project.godot and .gdextension files and starting a project: input
// actions into the InputMap, autoloads in order at their "/root" paths, the
// main scene, every _enter_tree before the first _ready, a project without a
// main scene refused, and autoloads alive across a change of scene.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/class_registry.hpp>
#include <headless/project.hpp>

#include "register_types.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using namespace godot;

constexpr const char* PROJECT = R"(; Engine configuration file.

config_version=5

[application]

config/name="Fixture"
run/main_scene="res://screens/Home.tscn"
config/features=PackedStringArray("4.4")

[autoload]

SignalCarrier="*res://autoload/SignalCarrier.tscn"
Clock="res://autoload/Clock.tscn"
Coordinator="*res://autoload/Coordinator.tscn"

[input]

ui_up={
"deadzone": 0.5,
"events": [Object(InputEventKey,"resource_local_to_scene":false,"resource_name":"","device":-1,"window_id":0,"alt_pressed":false,"shift_pressed":false,"ctrl_pressed":false,"meta_pressed":false,"pressed":false,"keycode":0,"physical_keycode":87,"key_label":0,"unicode":119,"location":0,"echo":false,"script":null)
]
}
voice_chat={
"deadzone": 0.2,
"events": []
}
)";

// Records its _enter_tree and _ready calls, in order, across instances.
class OrderRecorder : public Node {
    GDCLASS(OrderRecorder, Node)

public:
    static std::vector<std::string>& log() {
        static std::vector<std::string> entries;
        return entries;
    }
    void _enter_tree() override { log().push_back("enter " + own_name()); }
    void _ready() override { log().push_back("ready " + own_name()); }

protected:
    static void _bind_methods() {}

private:
    std::string own_name() const { return String(get_name()).utf8().get_data(); }
};

void register_order_recorder() {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<OrderRecorder>();
    }
    registered = true;
}

class Project : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        write("project.godot", PROJECT);
        write("autoload/SignalCarrier.tscn", "[gd_scene format=3]\n\n[node name=\"SignalCarrier\" type=\"Node\"]\n");
        write("autoload/Clock.tscn", "[gd_scene format=3]\n\n[node name=\"Clock\" type=\"Timer\"]\nwait_time = 2.0\n");
        write("autoload/Coordinator.tscn", "[gd_scene format=3]\n\n[node name=\"Coordinator\" type=\"TestPlayer\"]\n\n"
                                           "[node name=\"MultiplayerSyncTimer\" type=\"Timer\" parent=\".\"]\n");
        write("screens/Home.tscn", "[gd_scene format=3]\n\n[node name=\"Home\" type=\"TestPlayer\"]\n");
        write("screens/Lobby.tscn", "[gd_scene format=3]\n\n[node name=\"Lobby\" type=\"Node\"]\n");
    }

    headless::ProjectSettingsFile read() {
        std::string error;
        auto project_file = headless::read_project(project.path(), error);
        EXPECT_TRUE(project_file.has_value()) << error;
        return project_file.value_or(headless::ProjectSettingsFile{});
    }

    static std::filesystem::path source_dir() {
        const char* dir = std::getenv("BRONDAVEL_SOURCE_DIR");
        return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(BRONDAVEL_SOURCE_DIR_FALLBACK);
    }
};

TEST_F(Project, ReadsMainSceneAutoloadsInOrderAndInputActions) {
    headless::ProjectSettingsFile p = read();
    EXPECT_EQ(p.name, "Fixture");
    EXPECT_EQ(p.main_scene, "res://screens/Home.tscn");
    ASSERT_EQ(p.autoloads.size(), 3u);
    EXPECT_EQ(p.autoloads[0].name, "SignalCarrier");
    EXPECT_EQ(p.autoloads[0].path, "res://autoload/SignalCarrier.tscn");
    EXPECT_TRUE(p.autoloads[0].global);
    EXPECT_EQ(p.autoloads[1].name, "Clock");
    EXPECT_FALSE(p.autoloads[1].global);
    EXPECT_EQ(p.autoloads[2].name, "Coordinator");
    ASSERT_EQ(p.input_actions.size(), 2u);
    EXPECT_EQ(p.input_actions[0].name, "ui_up");
    ASSERT_EQ(p.input_actions[0].events.size(), 1u);
    auto* key = Object::cast_to<InputEventKey>(p.input_actions[0].events[0].ptr());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->get_physical_keycode(), KEY_W);
    EXPECT_EQ(p.input_actions[1].name, "voice_chat");
    EXPECT_FLOAT_EQ(p.input_actions[1].deadzone, 0.2f);
}

TEST_F(Project, InputActionsReachTheInputMapWithTheirKeys) {
    headless::apply_input_actions(read());
    InputMap* map = InputMap::get_singleton();
    EXPECT_TRUE(map->has_action("ui_up"));
    EXPECT_TRUE(map->has_action("voice_chat"));
    EXPECT_EQ(map->action_get_events("ui_up").size(), 1);

    Ref<InputEventKey> press;
    press.instantiate();
    press->set_physical_keycode(KEY_W);
    press->set_pressed(true);
    headless::inject_event(press);
    headless::step();
    EXPECT_TRUE(Input::get_singleton()->is_action_pressed("ui_up"));
}

TEST_F(Project, AutoloadsEnterRootInOrderBeforeTheMainScene) {
    std::string error;
    ASSERT_TRUE(headless::start_project(read(), error)) << error;
    Window* root = headless::root();
    ASSERT_EQ(root->get_child_count(), 4);
    const char* expected[] = {"SignalCarrier", "Clock", "Coordinator", "Home"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(root->get_child(i)->get_name(), StringName(expected[i])) << i;
    }

    Node* clock = root->get_node_or_null(NodePath("/root/Clock"));
    ASSERT_NE(Object::cast_to<Timer>(clock), nullptr);
    EXPECT_EQ(Object::cast_to<Timer>(clock)->get_wait_time(), 2.0);
    EXPECT_EQ(clock->get_scene_file_path(), "res://autoload/Clock.tscn");
    EXPECT_NE(root->get_node_or_null(NodePath("/root/Coordinator/MultiplayerSyncTimer")), nullptr);

    Node* home = headless::tree()->get_current_scene();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->get_name(), StringName("Home"));
    EXPECT_EQ(Object::cast_to<TestPlayer>(home)->current_scene_at_ready, home);
}

TEST_F(Project, EveryAutoloadAndTheMainSceneEnterTheTreeBeforeAnyIsReady) {
    register_order_recorder();
    write("project.godot",
          "config_version=5\n\n[application]\n\nrun/main_scene=\"res://screens/Home.tscn\"\n\n"
          "[autoload]\n\nFirst=\"*res://autoload/First.tscn\"\nSecond=\"*res://autoload/Second.tscn\"\n");
    write("autoload/First.tscn", "[gd_scene format=3]\n\n[node name=\"First\" type=\"OrderRecorder\"]\n\n"
                                 "[node name=\"Inner\" type=\"OrderRecorder\" parent=\".\"]\n");
    write("autoload/Second.tscn", "[gd_scene format=3]\n\n[node name=\"Second\" type=\"OrderRecorder\"]\n");
    write("screens/Home.tscn", "[gd_scene format=3]\n\n[node name=\"Home\" type=\"OrderRecorder\"]\n");
    OrderRecorder::log().clear();
    std::string error;
    ASSERT_TRUE(headless::start_project(read(), error)) << error;
    EXPECT_EQ(OrderRecorder::log(),
              (std::vector<std::string>{"enter First", "enter Inner", "enter Second", "enter Home", "ready Inner",
                                        "ready First", "ready Second", "ready Home"}));
    EXPECT_EQ(headless::tree()->get_current_scene(), headless::root()->get_node_or_null(NodePath("Home")));
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
}

TEST_F(Project, AProjectWithoutAMainSceneIsRefused) {
    write("project.godot", "config_version=5\n\n[autoload]\n\nA=\"*res://autoload/SignalCarrier.tscn\"\n");
    std::string error;
    EXPECT_FALSE(headless::start_project(read(), error));
    EXPECT_EQ(error, "Can't run project: no main scene defined in the project.");
    EXPECT_EQ(headless::root()->get_child_count(), 0);
}

TEST_F(Project, AProjectStartsOnAnEmptyRootOnly) {
    headless::root()->add_child(memnew(Node));
    std::string error;
    EXPECT_FALSE(headless::start_project(read(), error));
    EXPECT_NE(error.find("already holds nodes"), std::string::npos) << error;
    EXPECT_EQ(headless::root()->get_child_count(), 1);
}

TEST_F(Project, AutoloadsStayAliveAcrossASceneChange) {
    std::string error;
    ASSERT_TRUE(headless::start_project(read(), error)) << error;
    Window* root = headless::root();
    std::vector<uint64_t> autoload_ids;
    for (const char* name : {"SignalCarrier", "Clock", "Coordinator"}) {
        autoload_ids.push_back(root->get_node_or_null(NodePath(name))->get_instance_id());
    }
    ASSERT_EQ(headless::tree()->change_scene_to_file("res://screens/Lobby.tscn"), OK);
    headless::run_frames(2);
    int i = 0;
    for (const char* name : {"SignalCarrier", "Clock", "Coordinator"}) {
        Node* node = root->get_node_or_null(NodePath(String("/root/") + name));
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->get_instance_id(), autoload_ids[static_cast<size_t>(i++)]) << name;
        EXPECT_TRUE(node->get_scene_file_path().begins_with("res://autoload/")) << name;
    }
    EXPECT_EQ(root->get_child_count(), 4);
    EXPECT_EQ(headless::tree()->get_current_scene()->get_name(), StringName("Lobby"));
}

TEST_F(Project, MissingAutoloadSceneIsReportedAndTheOthersAreAdded) {
    write("project.godot", "config_version=5\n\n[application]\n\nrun/main_scene=\"res://screens/Lobby.tscn\"\n\n"
                           "[autoload]\n\nA=\"*res://autoload/SignalCarrier.tscn\"\n"
                           "B=\"*res://autoload/Gone.tscn\"\nC=\"*res://autoload/Clock.tscn\"\n");
    std::string error;
    EXPECT_FALSE(headless::start_project(read(), error));
    EXPECT_NE(error.find("autoload \"B\""), std::string::npos) << error;
    EXPECT_NE(headless::root()->get_node_or_null(NodePath("A")), nullptr);
    EXPECT_NE(headless::root()->get_node_or_null(NodePath("C")), nullptr);
}

TEST_F(Project, TheWindowTakesTheProjectsSize) {
    struct Case {
        const char* name;
        const char* display; // the [display] section's lines
        Vector2 size;
    };
    const Case cases[] = {
        {"no size: the engine's headless window", "", Vector2(64, 64)},
        {"both sides", "window/size/viewport_width=1152\nwindow/size/viewport_height=648\n", Vector2(1152, 648)},
        {"the height alone", "window/size/viewport_height=480\n", Vector2(1152, 480)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("project.godot", std::string(PROJECT) + "\n[display]\n\n" + c.display);
        headless::set_screen_size(Vector2(10, 10));
        headless::apply_window_size(read());
        EXPECT_EQ(headless::root()->get_visible_rect().size, c.size);
    }
    write("project.godot", std::string(PROJECT) + "\n[display]\n\nwindow/size/viewport_width=\"wide\"\n");
    std::string error;
    EXPECT_FALSE(headless::read_project(project.path(), error).has_value());
    EXPECT_EQ(error, "res://project.godot: display/window/size/viewport_width must be a whole number of pixels "
                     "from 1 to 16384");
}

TEST_F(Project, MalformedProjectFileNamesItsLine) {
    write("project.godot", "config_version=5\n\n[application]\n\nconfig/name=\"Broken\nrun/main_scene=\n");
    std::string error;
    EXPECT_FALSE(headless::read_project(project.path(), error).has_value());
    EXPECT_NE(error.find("res://project.godot:"), std::string::npos) << error;
    EXPECT_FALSE(headless::read_project(project.path() / "elsewhere", error).has_value());
    EXPECT_NE(error.find("no project.godot"), std::string::npos) << error;
}

TEST_F(Project, ExtensionFilePicksTheLibraryWithTheMostMatchingTags) {
    write("ext/test.gdextension", R"([configuration]

entry_symbol = "test_entry"
compatibility_minimum = "4.4"

[libraries]

linux.x86_64 = "res://bin/plain.so"
linux.debug.x86_64 = "res://bin/debug.so"
windows.debug.x86_32 = "res://bin/test.dll"
)");
    auto files = headless::find_extension_files(project.path());
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    auto extension = headless::read_extension_file(files[0], error);
    ASSERT_TRUE(extension.has_value()) << error;
    EXPECT_EQ(extension->path, "res://ext/test.gdextension");
    EXPECT_EQ(extension->entry_symbol, "test_entry");
    EXPECT_TRUE(headless::is_extension_compatible(*extension, error)) << error;
    auto linux_debug = [](const std::string& tag) { return tag == "linux" || tag == "x86_64" || tag == "debug"; };
    auto linux_release = [](const std::string& tag) { return tag == "linux" || tag == "x86_64" || tag == "release"; };
    auto android = [](const std::string& tag) { return tag == "android" || tag == "arm64"; };
    EXPECT_EQ(headless::pick_extension_library(*extension, linux_debug), "res://bin/debug.so");
    EXPECT_EQ(headless::pick_extension_library(*extension, linux_release), "res://bin/plain.so");
    EXPECT_FALSE(headless::pick_extension_library(*extension, android).has_value());

    extension->compatibility_minimum = "4.5";
    EXPECT_FALSE(headless::is_extension_compatible(*extension, error));
    EXPECT_NE(error.find("needs engine version 4.5"), std::string::npos) << error;
}

TEST_F(Project, GameProjectReadsAndItsScenesLoad) {
    const std::filesystem::path game = source_dir() / "game";
    std::string error;
    auto p = headless::read_project(game, error);
    ASSERT_TRUE(p.has_value()) << error;
    EXPECT_EQ(p->name, "Brondavel");
    EXPECT_EQ(p->main_scene, "res://screens/HomeScreen.tscn");
    std::vector<std::string> actions;
    for (const auto& action : p->input_actions) {
        actions.push_back(action.name);
        EXPECT_FALSE(action.events.empty()) << action.name;
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"ui_up", "ui_down", "ui_left", "ui_right", "primary_skill",
                                                 "secondary_skill", "voice_chat", "ui_cancel"}));

    // Every autoload named by the project is a scene of a class the library registers.
    static bool library_registered = false;
    if (!library_registered) {
        initialize_brondavel_module(MODULE_INITIALIZATION_LEVEL_SCENE);
        library_registered = true;
    }
    headless::set_resource_dir(p->folder);
    for (const auto& autoload : p->autoloads) {
        Ref<PackedScene> scene = ResourceLoader::get_singleton()->load(String::utf8(autoload.path.c_str()));
        ASSERT_TRUE(scene.is_valid()) << autoload.path;
        Node* node = scene->instantiate();
        EXPECT_EQ(Object::cast_to<MissingNode>(node), nullptr) << autoload.path << " names an unregistered class";
        memdelete(node);
    }
    EXPECT_TRUE(ResourceLoader::get_singleton()->load(String::utf8(p->main_scene.c_str())).is_valid());
    // Every prepared autoload scene reads, whether or not its class exists yet.
    for (const auto& entry : std::filesystem::directory_iterator(game / "autoload")) {
        String path = String("res://autoload/") + String::utf8(entry.path().filename().string().c_str());
        EXPECT_TRUE(ResourceLoader::get_singleton()->load(path).is_valid()) << entry.path();
    }
    // Every scene loads, and none names a resource id the engine would not know
    // (the engine warns on every load of one; the project ships no import files).
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
        if (entry.path().extension() != ".tscn") {
            continue;
        }
        const std::string relative = entry.path().lexically_relative(game).generic_string();
        String path = String("res://") + String::utf8(relative.c_str());
        EXPECT_TRUE(ResourceLoader::get_singleton()->load(path).is_valid()) << relative;
    }
    EXPECT_FALSE(reported("invalid UID")) << testing::PrintToString(messages());

    auto files = headless::find_extension_files(game);
    ASSERT_EQ(files.size(), 1u);
    auto extension = headless::read_extension_file(files[0], error);
    ASSERT_TRUE(extension.has_value()) << error;
    EXPECT_EQ(extension->entry_symbol, "brondavel_init_extension");
    EXPECT_EQ(extension->compatibility_minimum, "4.4");
    EXPECT_TRUE(headless::is_extension_compatible(*extension, error)) << error;
    auto this_machine = [](const std::string& tag) { return tag == "linux" || tag == "x86_64" || tag == "debug"; };
    auto windows32 = [](const std::string& tag) { return tag == "windows" || tag == "x86_32" || tag == "release"; };
    EXPECT_EQ(headless::pick_extension_library(*extension, this_machine), "res://bin/libBrondavelLibrary.so");
    EXPECT_EQ(headless::pick_extension_library(*extension, windows32), "res://bin/libBrondavelLibrary.dll");
}

} // namespace
} // namespace scene_test
