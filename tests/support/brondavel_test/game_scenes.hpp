#pragma once

#include <godot_cpp/classes/node.hpp>

#include <filesystem>
#include <string>

namespace brondavel_test {

// The game project folder of the source tree (game/).
std::filesystem::path game_dir();

// Points res:// at the game project and instances one of its scenes
// ("res://autoload/GlobalGameSyncCoordinator.tscn"); null when it cannot.
godot::Node* instantiate_game_scene(const std::string& res_path);

// Instances one of the game's scenes under /root and makes it the current scene, as a scene change would leave it;
// null when it cannot.
godot::Node* show_game_scene(const std::string& res_path);

// The file of the current scene ("res://screens/HomeScreen.tscn"); empty when there is none.
std::string current_scene_path();

// Adds the services the screens talk to under /root, in the project's autoload order: the signal carrier,
// session data, settings, the sync manager, the traversal manager, the coordinator and the voice chat.
void add_screen_service_autoloads();

} // namespace brondavel_test
