#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"
#include "resource_internal.hpp"

#include <mutex>
#include <unordered_map>

namespace godot {

namespace internal {

namespace {

struct StringHasher {
    size_t operator()(const String& p_text) const { return p_text.hash(); }
};

// Resources by the path they were loaded from. The cache holds no reference:
// a resource leaves it when it is freed.
struct ResourceCache {
    std::mutex mutex;
    std::unordered_map<String, Resource*, StringHasher> by_path;
};

ResourceCache& cache() {
    static ResourceCache* c = new ResourceCache();
    return *c;
}

// Under the cache's lock: the cached resource with a reference added, or null.
Ref<Resource> take_live(const String& p_path) {
    auto it = cache().by_path.find(p_path);
    if (it == cache().by_path.end() || !ClassAccess::reference_if_alive(it->second)) {
        return Ref<Resource>();
    }
    Ref<Resource> out(it->second);
    it->second->unreference(); // Ref took its own reference
    return out;
}

} // namespace

bool ClassAccess::reference_if_alive(RefCounted* p_object) {
    int32_t count = p_object->refcount.load();
    while (count > 0) {
        if (p_object->refcount.compare_exchange_weak(count, count + 1)) {
            return true;
        }
    }
    return false;
}

Ref<Resource> resource_cache_get(const String& p_path) {
    std::lock_guard<std::mutex> lock(cache().mutex);
    return take_live(p_path);
}

Ref<Resource> resource_cache_offer(const String& p_path, const Ref<Resource>& p_resource) {
    std::lock_guard<std::mutex> lock(cache().mutex);
    Ref<Resource> existing = take_live(p_path);
    if (existing.is_valid() && existing != p_resource) {
        return existing;
    }
    ResourceAccess::register_locked(p_resource.ptr(), p_path, true);
    return p_resource;
}

// Under the cache's lock.
bool ResourceAccess::register_locked(Resource* p_resource, const String& p_path, bool p_take_over) {
    auto& by_path = cache().by_path;
    if (!p_path.is_empty()) {
        auto it = by_path.find(p_path);
        if (it != by_path.end() && it->second != p_resource) {
            if (it->second->get_reference_count() > 0 && !p_take_over) {
                return false;
            }
            it->second->cached = false;
            by_path.erase(it);
        }
    }
    if (p_resource->cached) {
        auto it = by_path.find(p_resource->path);
        if (it != by_path.end() && it->second == p_resource) {
            by_path.erase(it);
        }
        p_resource->cached = false;
    }
    p_resource->path = p_path;
    if (!p_path.is_empty()) {
        by_path[p_path] = p_resource;
        p_resource->cached = true;
    }
    return true;
}

} // namespace internal

Resource::~Resource() {
    std::lock_guard<std::mutex> lock(internal::cache().mutex);
    if (cached) {
        auto& by_path = internal::cache().by_path;
        auto it = by_path.find(path);
        if (it != by_path.end() && it->second == this) {
            by_path.erase(it);
        }
    }
}

void Resource::set_path_internal(const String& p_path, bool p_take_over) {
    std::lock_guard<std::mutex> lock(internal::cache().mutex);
    if (p_path == path && (cached || p_path.is_empty())) {
        return;
    }
    if (!internal::ResourceAccess::register_locked(this, p_path, p_take_over)) {
        ERR_PRINT(String("Another resource is loaded from path '") + p_path +
                  "' (possible cyclic resource inclusion).");
    }
}

void Resource::set_path(const String& p_path) { set_path_internal(p_path, false); }

void Resource::take_over_path(const String& p_path) { set_path_internal(p_path, true); }

void Resource::_bind_methods() {
    ClassDB::bind_method(D_METHOD("get_path"), &Resource::get_path);
    ClassDB::bind_method(D_METHOD("set_path", "path"), &Resource::set_path);
    ClassDB::bind_method(D_METHOD("take_over_path", "path"), &Resource::take_over_path);
    ClassDB::bind_method(D_METHOD("get_name"), &Resource::get_name);
    ClassDB::bind_method(D_METHOD("set_name", "name"), &Resource::set_name);
    ClassDB::bind_method(D_METHOD("set_local_to_scene", "enable"), &Resource::set_local_to_scene);
    ClassDB::bind_method(D_METHOD("is_local_to_scene"), &Resource::is_local_to_scene);
    ClassDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource_path"), "set_path", "get_path");
    ClassDB::add_property("Resource", PropertyInfo(Variant::STRING, "resource_name"), "set_name", "get_name");
    ClassDB::add_property("Resource", PropertyInfo(Variant::BOOL, "resource_local_to_scene"), "set_local_to_scene",
                          "is_local_to_scene");
    ClassDB::add_signal("Resource", MethodInfo("changed"));
}

} // namespace godot
