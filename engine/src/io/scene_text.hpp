#pragma once
// The text scene format (.tscn): what a scene file holds once read; and text resource files (.tres), read the
// same way. Not installed.

#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace godot::internal {

// One [node] section.
struct SceneNodeEntry {
    StringName name;
    StringName type;                                        // empty for an instanced scene or a node of one
    String parent;                                          // path from the scene's root; empty for the root
    Variant instance;                                       // the PackedScene this node instances, or nil
    std::vector<std::pair<StringName, Variant>> properties; // in file order
    std::vector<StringName> groups;
    std::vector<StringName> node_paths; // properties whose NodePath names a node to set
    int index = -1;
    int line = 0;
};

struct SceneData {
    String path;
    std::vector<SceneNodeEntry> nodes; // the root first, parents before children
};

// Reads the text of a scene file. Its ExtResources are loaded with
// p_dependency_mode. On failure r_error holds "path:line - Parse Error: ...".
// p_progress, when set, gets the fraction of the file's load steps done.
bool read_text_scene(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                     SceneData& r_scene, String& r_error, const std::function<void(float)>& p_progress);

// Reads the text of a resource file: its sub-resources, then the resource its [resource] section sets, of the
// [gd_resource] type. On failure r_error holds "path:line - Parse Error: ...".
bool read_text_resource(const String& p_path, const String& p_text, ResourceLoader::CacheMode p_dependency_mode,
                        Ref<Resource>& r_resource, String& r_error);

} // namespace godot::internal
