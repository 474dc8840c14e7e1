#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>

namespace godot {

class Resource;

namespace internal {
struct ResourceLoaderState;
}

// Loads resources (text scenes, PNG images) by path, on the calling thread or
// on the loader's own thread.
class ResourceLoader : public Object {
    GODOT_STANDIN_ENGINE_CLASS(ResourceLoader, Object)

public:
    enum ThreadLoadStatus {
        THREAD_LOAD_INVALID_RESOURCE = 0,
        THREAD_LOAD_IN_PROGRESS = 1,
        THREAD_LOAD_FAILED = 2,
        THREAD_LOAD_LOADED = 3,
    };
    enum CacheMode {
        CACHE_MODE_IGNORE = 0,
        CACHE_MODE_REUSE = 1,
        CACHE_MODE_REPLACE = 2,
        CACHE_MODE_IGNORE_DEEP = 3,
        CACHE_MODE_REPLACE_DEEP = 4,
    };

    static ResourceLoader* get_singleton();

    ResourceLoader();
    ~ResourceLoader() override;

    // Queues a load for the loader's thread. A second request for a path whose
    // result has not been collected joins the first.
    Error load_threaded_request(const String& p_path, const String& p_type_hint = String(),
                                bool p_use_sub_threads = false, CacheMode p_cache_mode = CACHE_MODE_REUSE);
    // The state of a requested load; p_progress gets one element, the fraction done.
    ThreadLoadStatus load_threaded_get_status(const String& p_path, const Array& p_progress = Array());
    // The result of a requested load, waiting for it when it is still running.
    // Each request is collected by one call.
    Ref<Resource> load_threaded_get(const String& p_path);

    Ref<Resource> load(const String& p_path, const String& p_type_hint = String(),
                       CacheMode p_cache_mode = CACHE_MODE_REUSE);
    PackedStringArray get_recognized_extensions_for_type(const String& p_type);
    bool has_cached(const String& p_path);
    Ref<Resource> get_cached_ref(const String& p_path);
    bool exists(const String& p_path, const String& p_type_hint = String());

protected:
    static void _bind_methods();

private:
    internal::ResourceLoaderState* state = nullptr;
};

} // namespace godot
