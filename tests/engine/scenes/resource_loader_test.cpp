// The resource loader: cache modes, textures, and the threaded loader's status
// per path as the loading screen polls it.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/compressed_texture2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <headless/loading.hpp>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace scene_test {
namespace {

using namespace godot;

constexpr const char* SCENE = R"([gd_scene format=3]

[node name="Screen" type="TestPlayer"]
)";

class Loader : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        write("screens/Screen.tscn", SCENE);
        write("images/gear.png", png_bytes(96, 48));
    }
    void TearDown() override {
        headless::hold_threaded_loads(false);
        SceneTest::TearDown();
    }

    static ResourceLoader* loader() { return ResourceLoader::get_singleton(); }

    // Polls as the loading screen does, once per frame, until the load leaves
    // THREAD_LOAD_IN_PROGRESS.
    static ResourceLoader::ThreadLoadStatus settle(const char* p_path, Array& r_progress) {
        ResourceLoader::ThreadLoadStatus status = ResourceLoader::THREAD_LOAD_IN_PROGRESS;
        headless::run_until(
            [&] {
                status = loader()->load_threaded_get_status(p_path, r_progress);
                return status != ResourceLoader::THREAD_LOAD_IN_PROGRESS;
            },
            30.0);
        return status;
    }
};

TEST_F(Loader, ReuseReturnsTheCachedResourceWhileItLives) {
    Ref<Resource> first = loader()->load("res://screens/Screen.tscn");
    ASSERT_TRUE(first.is_valid());
    EXPECT_EQ(first->get_path(), "res://screens/Screen.tscn");
    EXPECT_TRUE(loader()->has_cached("res://screens/Screen.tscn"));
    EXPECT_EQ(loader()->load("res://screens/Screen.tscn"), first);
    EXPECT_EQ(loader()->load("screens/../screens/Screen.tscn"), first) << "paths are compared in their res:// form";
    first.unref();
    EXPECT_FALSE(loader()->has_cached("res://screens/Screen.tscn")) << "the cache holds no reference";
}

TEST_F(Loader, IgnoreLoadsAFreshCopyThatKeepsItsPathButStaysOutOfTheCache) {
    Ref<Resource> cached = loader()->load("res://screens/Screen.tscn");
    Ref<Resource> fresh = loader()->load("res://screens/Screen.tscn", "", ResourceLoader::CACHE_MODE_IGNORE);
    ASSERT_TRUE(fresh.is_valid());
    EXPECT_NE(fresh, cached);
    EXPECT_EQ(fresh->get_path(), "res://screens/Screen.tscn");
    EXPECT_EQ(loader()->get_cached_ref("res://screens/Screen.tscn"), cached);
}

TEST_F(Loader, PngLoadsAsATextureOfItsSize) {
    Ref<Texture2D> texture = loader()->load("res://images/gear.png", "Texture2D");
    ASSERT_TRUE(texture.is_valid());
    EXPECT_EQ(texture->get_width(), 96);
    EXPECT_EQ(texture->get_height(), 48);
    EXPECT_TRUE(texture->has_alpha());
    EXPECT_TRUE(texture->is_class("CompressedTexture2D"));

    write("images/fake.png", "not an image at all, only text");
    EXPECT_TRUE(loader()->load("res://images/fake.png").is_null());
    EXPECT_TRUE(reported("Not a readable PNG image: 'res://images/fake.png'"));
}

TEST_F(Loader, ExistsAndTypeHints) {
    EXPECT_TRUE(loader()->exists("res://screens/Screen.tscn"));
    EXPECT_TRUE(loader()->exists("res://screens/Screen.tscn", "PackedScene"));
    EXPECT_FALSE(loader()->exists("res://screens/Screen.tscn", "Texture2D"));
    EXPECT_FALSE(loader()->exists("res://screens/Nowhere.tscn"));
    write("notes.txt", "text");
    EXPECT_FALSE(loader()->exists("res://notes.txt"));

    EXPECT_TRUE(loader()->load("res://screens/Screen.tscn", "Texture2D").is_null());
    EXPECT_TRUE(reported("No loader found for resource: res://screens/Screen.tscn (expected type: Texture2D)"));
    EXPECT_TRUE(loader()->load("res://screens/Nowhere.tscn").is_null());
    EXPECT_TRUE(reported("Resource file not found: res://screens/Nowhere.tscn"));
}

TEST_F(Loader, SceneIncludingItselfFails) {
    write("loop.tscn", R"([gd_scene load_steps=2 format=3]

[ext_resource type="PackedScene" path="res://loop.tscn" id="1_self"]

[node name="Loop" type="Node"]
)");
    EXPECT_TRUE(loader()->load("res://loop.tscn").is_null());
    EXPECT_TRUE(reported("Cyclic resource inclusion: 'res://loop.tscn'"));
}

TEST_F(Loader, ThreadedLoadGoesFromInProgressToLoadedAndIsCollectedOnce) {
    ASSERT_EQ(
        loader()->load_threaded_request("res://screens/Screen.tscn", "", false, ResourceLoader::CACHE_MODE_IGNORE), OK);
    Array progress;
    EXPECT_EQ(settle("res://screens/Screen.tscn", progress), ResourceLoader::THREAD_LOAD_LOADED);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(static_cast<double>(progress[0]), 1.0);
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn"), ResourceLoader::THREAD_LOAD_LOADED)
        << "the status stays until the result is collected";

    Ref<PackedScene> scene = loader()->load_threaded_get("res://screens/Screen.tscn");
    ASSERT_TRUE(scene.is_valid());
    EXPECT_EQ(scene->get_path(), "res://screens/Screen.tscn");
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn"),
              ResourceLoader::THREAD_LOAD_INVALID_RESOURCE);
    EXPECT_TRUE(loader()->load_threaded_get("res://screens/Screen.tscn").is_null());
}

TEST_F(Loader, NeverRequestedPathIsInvalidWithZeroProgress) {
    Array progress;
    progress.push_back(0.7);
    progress.push_back(0.9);
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn", progress),
              ResourceLoader::THREAD_LOAD_INVALID_RESOURCE);
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(static_cast<double>(progress[0]), 0.0);
    EXPECT_EQ(headless::engine_error_count(), 0u);
}

TEST_F(Loader, FailedLoadReportsFailedUntilCollected) {
    write("screens/Broken.tscn", "[gd_scene format=3]\n\n[node name=\"A\" type=\"Node\"]\nvalue = ?\n");
    for (const char* path : {"res://screens/Missing.tscn", "res://screens/Broken.tscn"}) {
        ASSERT_EQ(loader()->load_threaded_request(path), OK);
        Array progress;
        EXPECT_EQ(settle(path, progress), ResourceLoader::THREAD_LOAD_FAILED) << path;
        EXPECT_EQ(loader()->load_threaded_get_status(path), ResourceLoader::THREAD_LOAD_FAILED) << path;
        EXPECT_TRUE(loader()->load_threaded_get(path).is_null()) << path;
        EXPECT_EQ(loader()->load_threaded_get_status(path), ResourceLoader::THREAD_LOAD_INVALID_RESOURCE) << path;
    }
    EXPECT_TRUE(reported("res://screens/Broken.tscn:4 - Parse Error"));
}

TEST_F(Loader, TwoRequestsForOnePathNeedTwoCollections) {
    ASSERT_EQ(loader()->load_threaded_request("res://screens/Screen.tscn"), OK);
    ASSERT_EQ(loader()->load_threaded_request("res://screens/Screen.tscn"), OK);
    Array progress;
    ASSERT_EQ(settle("res://screens/Screen.tscn", progress), ResourceLoader::THREAD_LOAD_LOADED);
    Ref<Resource> first = loader()->load_threaded_get("res://screens/Screen.tscn");
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn"), ResourceLoader::THREAD_LOAD_LOADED);
    Ref<Resource> second = loader()->load_threaded_get("res://screens/Screen.tscn");
    EXPECT_TRUE(first.is_valid());
    EXPECT_EQ(first, second) << "both requests share one load";
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn"),
              ResourceLoader::THREAD_LOAD_INVALID_RESOURCE);
}

TEST_F(Loader, HeldLoadStaysInProgressAndCollectingItLoadsOnTheCaller) {
    headless::hold_threaded_loads(true);
    ASSERT_EQ(loader()->load_threaded_request("res://screens/Screen.tscn"), OK);
    headless::run_frames(3);
    Array progress;
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn", progress),
              ResourceLoader::THREAD_LOAD_IN_PROGRESS);
    EXPECT_EQ(static_cast<double>(progress[0]), 0.0);
    Ref<PackedScene> scene = loader()->load_threaded_get("res://screens/Screen.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node* node = scene->instantiate();
    EXPECT_NE(Object::cast_to<TestPlayer>(node), nullptr);
    memdelete(node);
}

// A fixture that moves res:// or user:// starts another project: the threaded
// loads of the old folder that no one collected are forgotten, so a request of
// the same path in the new folder loads the new folder's file. A failed load
// kept would answer THREAD_LOAD_FAILED to it for good (an image row of the next
// test never showed its picture), a queued one would read the new folder under
// the old request.
struct FolderMoveCase {
    const char* what;
    const char* path; // under the folder that moves
    bool user;        // user:// moves, not res://
    bool queued;      // the old folder's load is held in the queue, not failed
};

void PrintTo(const FolderMoveCase& c, std::ostream* out) { *out << c.what; }

class LoaderFolderMove : public Loader, public ::testing::WithParamInterface<FolderMoveCase> {};

TEST_P(LoaderFolderMove, ForgetsTheOldFoldersUncollectedLoads) {
    const FolderMoveCase& c = GetParam();
    brondavel_test::TempDir old_folder("brondavel-loader-old");
    brondavel_test::TempDir new_folder("brondavel-loader-new");
    const std::string file = std::string(c.path).substr(std::string(c.path).find("://") + 3);
    new_folder.write(file, png_bytes(8, 4));
    if (c.user) {
        headless::set_user_dir(old_folder.path());
    } else {
        headless::set_resource_dir(old_folder.path());
    }
    headless::hold_threaded_loads(c.queued);
    ASSERT_EQ(loader()->load_threaded_request(c.path), OK);
    Array progress;
    if (!c.queued) {
        ASSERT_EQ(settle(c.path, progress), ResourceLoader::THREAD_LOAD_FAILED) << "nothing there in the old folder";
    }

    if (c.user) {
        headless::set_user_dir(new_folder.path());
    } else {
        headless::set_resource_dir(new_folder.path());
    }
    EXPECT_EQ(loader()->load_threaded_get_status(c.path), ResourceLoader::THREAD_LOAD_INVALID_RESOURCE);
    headless::hold_threaded_loads(false);
    ASSERT_EQ(loader()->load_threaded_request(c.path), OK);
    EXPECT_EQ(settle(c.path, progress), ResourceLoader::THREAD_LOAD_LOADED);
    Ref<CompressedTexture2D> texture = loader()->load_threaded_get(c.path);
    ASSERT_TRUE(texture.is_valid());
    EXPECT_EQ(texture->get_width(), 8);
    EXPECT_EQ(loader()->load_threaded_get_status(c.path), ResourceLoader::THREAD_LOAD_INVALID_RESOURCE)
        << "one request, one collection";
    headless::set_user_dir({});
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LoaderFolderMove,
    ::testing::Values(FolderMoveCase{"a failed load of res://", "res://images/late.png", false, false},
                      FolderMoveCase{"a queued load of res://", "res://images/late.png", false, true},
                      FolderMoveCase{"a failed load of user://", "user://late.png", true, false},
                      FolderMoveCase{"a queued load of user://", "user://late.png", true, true}));

TEST_F(Loader, ReuseRequestOfACachedSceneIsLoadedAtOnce) {
    Ref<Resource> cached = loader()->load("res://screens/Screen.tscn");
    headless::hold_threaded_loads(true);
    ASSERT_EQ(loader()->load_threaded_request("res://screens/Screen.tscn"), OK);
    EXPECT_EQ(loader()->load_threaded_get_status("res://screens/Screen.tscn"), ResourceLoader::THREAD_LOAD_LOADED);
    EXPECT_EQ(loader()->load_threaded_get("res://screens/Screen.tscn"), cached);
}

TEST_F(Loader, RequestsAndLoadsFromSeveralThreadsAllComplete) {
    // The dependency is named by its resource id too: the ids are looked up
    // from every loading thread.
    write("nodes/shared.tscn",
          "[gd_scene format=3 uid=\"uid://bsh4rednode1\"]\n\n[node name=\"Shared\" type=\"Node\"]\n");
    constexpr int SCREENS = 6;
    for (int i = 0; i < SCREENS; ++i) {
        write("screens/S" + std::to_string(i) + ".tscn",
              "[gd_scene load_steps=2 format=3]\n\n[ext_resource type=\"PackedScene\" uid=\"uid://bsh4rednode1\" "
              "path=\"res://nodes/shared.tscn\" id=\"1_s\"]\n\n[node name=\"S\" type=\"Node\"]\n\n"
              "[node name=\"Shared\" parent=\".\" instance=ExtResource(\"1_s\")]\n");
    }
    std::vector<std::thread> requesters;
    for (int i = 0; i < SCREENS; ++i) {
        requesters.emplace_back([i] {
            String path = String("res://screens/S") + String::num_int64(i) + ".tscn";
            ResourceLoader::get_singleton()->load_threaded_request(path);
            ResourceLoader::get_singleton()->load(path);
        });
    }
    for (auto& t : requesters) {
        t.join();
    }
    // A threaded load may still be running after its requester returned:
    // load_threaded_get waits for it. The scenes are kept until the end.
    std::vector<Ref<PackedScene>> scenes;
    for (int i = 0; i < SCREENS; ++i) {
        String path = String("res://screens/S") + String::num_int64(i) + ".tscn";
        Ref<PackedScene> scene = loader()->load_threaded_get(path);
        ASSERT_TRUE(scene.is_valid()) << i;
        scenes.push_back(scene);
        Node* node = scene->instantiate();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->get_node_or_null(NodePath("Shared"))->get_scene_file_path(), "res://nodes/shared.tscn");
        memdelete(node);
    }
    Ref<Resource> shared = loader()->get_cached_ref("res://nodes/shared.tscn");
    EXPECT_TRUE(shared.is_valid()) << "the loaded scenes hold their dependency";
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
}

} // namespace
} // namespace scene_test
