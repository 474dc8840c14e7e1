#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/runtime.hpp>

#include <cstdlib>

namespace brondavel_test {

std::filesystem::path game_dir() {
    const char* source = std::getenv("BRONDAVEL_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : BRONDAVEL_SOURCE_DIR_FALLBACK) / "game";
}

godot::Node* instantiate_game_scene(const std::string& res_path) {
    headless::set_resource_dir(game_dir());
    godot::Ref<godot::PackedScene> scene =
        godot::ResourceLoader::get_singleton()->load(godot::String::utf8(res_path.c_str()));
    return scene.is_valid() ? scene->instantiate() : nullptr;
}

godot::Node* show_game_scene(const std::string& res_path) {
    godot::Node* scene = instantiate_game_scene(res_path);
    if (scene != nullptr) {
        headless::root()->add_child(scene);
        headless::tree()->set_current_scene(scene);
    }
    return scene;
}

std::string current_scene_path() {
    godot::Node* scene = headless::tree()->get_current_scene();
    return scene == nullptr ? std::string() : std::string(scene->get_scene_file_path().utf8().get_data());
}

void add_screen_service_autoloads() {
    for (const char* path :
         {"res://autoload/SignalCarrier.tscn", "res://autoload/GameSessionData.tscn", "res://autoload/Settings.tscn",
          "res://autoload/SyncManager.tscn", "res://autoload/GlobalNetworkTraversalManager.tscn",
          "res://autoload/GlobalGameSyncCoordinator.tscn", "res://autoload/GlobalVoiceChat.tscn"}) {
        if (godot::Node* node = instantiate_game_scene(path)) {
            headless::root()->add_child(node);
        }
    }
}

} // namespace brondavel_test
