#pragma once
// Resource loading shared by the engine's sources. Not installed.

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <atomic>
#include <memory>

namespace godot::internal {

struct SceneData;

struct ResourceAccess {
    // Sets the path a resource reports without registering it in the cache
    // (loads that ignore the cache).
    static void set_path_cache(Resource* p_resource, const String& p_path) { p_resource->path = p_path; }
    // Registers p_resource in the cache under p_path (the cache's lock held);
    // false when another live resource holds the path and p_take_over is false.
    static bool register_locked(Resource* p_resource, const String& p_path, bool p_take_over);
};

struct PackedSceneAccess {
    static void set_state(PackedScene* p_scene, std::shared_ptr<const SceneData> p_state) {
        p_scene->state = std::move(p_state);
    }
};

// The live resource cached under a (local) path, or null.
Ref<Resource> resource_cache_get(const String& p_path);
// Caches p_resource under p_path unless another live resource holds that path;
// returns the resource the cache holds for it afterwards.
Ref<Resource> resource_cache_offer(const String& p_path, const Ref<Resource>& p_resource);

// Loads a resource on the calling thread, as ResourceLoader::load does.
// r_progress, when given, follows the fraction done.
Ref<Resource> load_resource(const String& p_path, const String& p_type_hint, ResourceLoader::CacheMode p_cache_mode,
                            std::atomic<float>* r_progress = nullptr);

} // namespace godot::internal
