// The project's images load as textures of their drawn sizes.
#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/texture2d.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_test {
namespace {

// Path and expected side in pixels; each image must be square.
struct ImageCase {
    std::string path;
    int32_t size;
};

TEST(GameImages, EveryImageLoadsAsATextureOfItsSize) {
    brondavel_test::start_engine();
    headless::set_resource_dir(brondavel_test::game_dir());
    std::vector<ImageCase> cases = {
        {"res://images/loading/gear.png", 64},         {"res://images/lobby_mic/mic_idle.png", 32},
        {"res://images/lobby_mic/mic_active.png", 32}, {"res://images/lobby_mic/mic_disabled.png", 32},
        {"res://images/mic_capture_enabled.png", 32},  {"res://images/mic_capture_disabled.png", 32},
    };
    // Avatars 0 through 5, each 64 pixels.
    for (int avatar = 0; avatar < 6; ++avatar) {
        cases.push_back({"res://images/avatars/" + std::to_string(avatar) + ".png", 64});
    }
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.path);
        godot::Ref<godot::Texture2D> texture =
            godot::ResourceLoader::get_singleton()->load(godot::String(c.path.c_str()));
        // ASSERT stops the case before a failed load is dereferenced. Every image must also have
        // alpha.
        ASSERT_TRUE(texture.is_valid());
        EXPECT_EQ(texture->get_width(), c.size);
        EXPECT_EQ(texture->get_height(), c.size);
        EXPECT_TRUE(texture->has_alpha());
    }
}

} // namespace
} // namespace ui_test
