#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

// Scene files are not loaded by this build of the stand-in yet.
Error SceneTree::change_scene_to_file(const String& p_path) {
    ERR_PRINT(String("Cannot change scene to '") + p_path + "': scene loading is not available.");
    return ERR_CANT_OPEN;
}

Error SceneTree::change_scene_to_packed(const Ref<PackedScene>&) {
    ERR_PRINT("Cannot change scene: scene loading is not available.");
    return ERR_CANT_CREATE;
}

Error SceneTree::reload_current_scene() { return ERR_UNCONFIGURED; }

} // namespace godot
