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

// Adds the services the screens talk to under /root, in the project's autoload order: the signal carrier,
// session data, settings, the sync manager, the traversal manager, the coordinator and the voice chat.
void add_screen_service_autoloads();

} // namespace brondavel_test
