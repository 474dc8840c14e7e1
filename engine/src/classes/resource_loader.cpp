#include <godot_cpp/classes/compressed_texture2d.hpp>
#include <godot_cpp/classes/font_file.hpp>
#include <godot_cpp/classes/missing_node.hpp>
#include <godot_cpp/classes/missing_resource.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <headless/loading.hpp>

#include "headless_internal.hpp"
#include "io/resource_paths.hpp"
#include "io/scene_text.hpp"
#include "resource_internal.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace godot {

namespace internal {

namespace {

ResourceLoader* loader_singleton = nullptr;
std::atomic<bool> loads_held{false};
} // namespace
struct ResourceLoaderState;
namespace {
// The running loader's state, for the stand-in's own controls.
std::mutex active_state_mutex;
ResourceLoaderState* active_state = nullptr;

// The loaders of this engine, by file extension: the class each one makes.
struct FileKind {
    const char* extension;
    const char* class_name;
};
// A text resource file (.tres) makes the type its header names: any resource.
constexpr FileKind FILE_KINDS[] = {{"tscn", "PackedScene"},
                                   {"png", "CompressedTexture2D"},
                                   {"tres", "Resource"},
                                   {"ttf", "FontFile"},
                                   {"otf", "FontFile"}};

const FileKind* kind_of(const String& p_path) {
    const String extension = p_path.get_extension().to_lower();
    for (const FileKind& kind : FILE_KINDS) {
        if (extension == kind.extension) {
            return &kind;
        }
    }
    return nullptr;
}

// Whether a file of this kind can serve where p_type_hint is expected.
bool serves(const FileKind& p_kind, const String& p_type_hint) {
    if (p_type_hint.is_empty()) {
        return true;
    }
    if (String(p_kind.extension) == "tres") {
        // Known once read: any resource type may be asked for.
        return class_inherits(find_class(StringName(p_type_hint)), Resource::get_class_static());
    }
    return class_inherits(find_class(StringName(p_kind.class_name)), StringName(p_type_hint));
}

// The paths being loaded by this thread, to refuse a scene that includes itself.
thread_local std::vector<String> loading_stack;

bool read_text(const std::filesystem::path& p_file, String& r_text) {
    std::ifstream in(p_file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string data = bytes.str();
    r_text = String::utf8(data.c_str(), static_cast<int64_t>(data.size()));
    return true;
}

Ref<Resource> load_scene(const String& p_path, const std::filesystem::path& p_file, ResourceLoader::CacheMode p_mode,
                         std::atomic<float>* r_progress) {
    String text;
    if (!read_text(p_file, text)) {
        ERR_PRINT(String("Cannot open file '") + p_path + "'.");
        return Ref<Resource>();
    }
    // Dependencies of a scene come from the cache unless the mode asks otherwise
    // for the whole tree.
    ResourceLoader::CacheMode dependency_mode = ResourceLoader::CACHE_MODE_REUSE;
    if (p_mode == ResourceLoader::CACHE_MODE_IGNORE_DEEP || p_mode == ResourceLoader::CACHE_MODE_REPLACE_DEEP) {
        dependency_mode = p_mode;
    }
    auto data = std::make_shared<SceneData>();
    String error;
    std::function<void(float)> progress;
    if (r_progress != nullptr) {
        progress = [r_progress](float p_done) { r_progress->store(p_done); };
    }
    if (!read_text_scene(p_path, text, dependency_mode, *data, error, progress)) {
        ERR_PRINT(error);
        return Ref<Resource>();
    }
    Ref<PackedScene> scene;
    scene.instantiate();
    PackedSceneAccess::set_state(scene.ptr(), std::move(data));
    return scene;
}

Ref<Resource> load_text_resource(const String& p_path, const std::filesystem::path& p_file,
                                 ResourceLoader::CacheMode p_mode, const String& p_type_hint) {
    String text;
    if (!read_text(p_file, text)) {
        ERR_PRINT(String("Cannot open file '") + p_path + "'.");
        return Ref<Resource>();
    }
    ResourceLoader::CacheMode dependency_mode = ResourceLoader::CACHE_MODE_REUSE;
    if (p_mode == ResourceLoader::CACHE_MODE_IGNORE_DEEP || p_mode == ResourceLoader::CACHE_MODE_REPLACE_DEEP) {
        dependency_mode = p_mode;
    }
    Ref<Resource> resource;
    String error;
    if (!read_text_resource(p_path, text, dependency_mode, resource, error)) {
        ERR_PRINT(error);
        return Ref<Resource>();
    }
    if (!p_type_hint.is_empty() && !class_inherits(class_of(resource.ptr()), StringName(p_type_hint))) {
        ERR_PRINT(String("Resource '") + p_path + "' is not of the expected type '" + p_type_hint + "'.");
        return Ref<Resource>();
    }
    return resource;
}

// A font file: kept as a value (the headless engine draws no text).
Ref<Resource> load_font(const String& p_path) {
    Ref<FontFile> font;
    font.instantiate();
    if (font->load_dynamic_font(p_path) != OK) {
        return Ref<Resource>();
    }
    return font;
}

Ref<Resource> load_texture(const String& p_path) {
    Ref<CompressedTexture2D> texture;
    texture.instantiate();
    Error error = texture->load(p_path);
    if (error != OK) {
        ERR_PRINT(String("Not a readable PNG image: '") + p_path + "'.");
        return Ref<Resource>();
    }
    return texture;
}

} // namespace

Ref<Resource> load_resource(const String& p_path, const String& p_type_hint, ResourceLoader::CacheMode p_cache_mode,
                            std::atomic<float>* r_progress) {
    const String path = localize_path(p_path);
    const FileKind* kind = kind_of(path);
    if (kind == nullptr || !serves(*kind, p_type_hint)) {
        ERR_PRINT(String("No loader found for resource: ") + path + " (expected type: " + p_type_hint + ")");
        return Ref<Resource>();
    }
    if (p_cache_mode == ResourceLoader::CACHE_MODE_REUSE) {
        Ref<Resource> cached = resource_cache_get(path);
        if (cached.is_valid()) {
            if (!p_type_hint.is_empty() && !class_inherits(class_of(cached.ptr()), StringName(p_type_hint))) {
                ERR_PRINT(String("Resource '") + path + "' is not of the expected type '" + p_type_hint + "'.");
                return Ref<Resource>();
            }
            return cached;
        }
    }
    if (std::find(loading_stack.begin(), loading_stack.end(), path) != loading_stack.end()) {
        ERR_PRINT(String("Cyclic resource inclusion: '") + path + "' includes itself.");
        return Ref<Resource>();
    }
    const std::filesystem::path file = globalize_path(path);
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        ERR_PRINT(String("Resource file not found: ") + path + " (expected type: " + p_type_hint + ")");
        return Ref<Resource>();
    }

    loading_stack.push_back(path);
    const String extension(kind->extension);
    Ref<Resource> resource;
    if (extension == "tscn") {
        resource = load_scene(path, file, p_cache_mode, r_progress);
    } else if (extension == "tres") {
        resource = load_text_resource(path, file, p_cache_mode, p_type_hint);
    } else if (String(kind->class_name) == "FontFile") {
        resource = load_font(path);
    } else {
        resource = load_texture(path);
    }
    loading_stack.pop_back();
    if (resource.is_null()) {
        ERR_PRINT(String("Failed loading resource: ") + path +
                  ". Make sure resources have been imported by opening the project in the editor at least once.");
        return resource;
    }
    switch (p_cache_mode) {
    case ResourceLoader::CACHE_MODE_IGNORE:
    case ResourceLoader::CACHE_MODE_IGNORE_DEEP:
        ResourceAccess::set_path_cache(resource.ptr(), path);
        break;
    case ResourceLoader::CACHE_MODE_REUSE:
        resource = resource_cache_offer(path, resource);
        break;
    default:
        resource->take_over_path(path);
        break;
    }
    if (r_progress != nullptr) {
        r_progress->store(1.0f);
    }
    return resource;
}

// ---- threaded loads ------------------------------------------------------------

struct LoadTask {
    String path;
    String type_hint;
    ResourceLoader::CacheMode cache_mode = ResourceLoader::CACHE_MODE_REUSE;
    std::atomic<float> progress{0.0f};
    ResourceLoader::ThreadLoadStatus status = ResourceLoader::THREAD_LOAD_IN_PROGRESS;
    Ref<Resource> result;
    int requests = 0;     // requests not yet collected by load_threaded_get
    bool started = false; // a thread has taken the load on
};

// One loader thread runs the requests in order; a thread that asks for a result
// whose load has not started runs it itself.
struct ResourceLoaderState {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<String, std::shared_ptr<LoadTask>> tasks; // by local path
    std::deque<std::shared_ptr<LoadTask>> queue;
    std::thread worker;
    bool stopping = false;
    int running = 0; // loads between their start and their result, on any thread

    void run(const std::shared_ptr<LoadTask>& p_task, std::unique_lock<std::mutex>& p_lock) {
        p_task->started = true;
        ++running;
        p_lock.unlock();
        Ref<Resource> result = load_resource(p_task->path, p_task->type_hint, p_task->cache_mode, &p_task->progress);
        p_lock.lock();
        --running;
        p_task->result = result;
        p_task->status = result.is_valid() ? ResourceLoader::THREAD_LOAD_LOADED : ResourceLoader::THREAD_LOAD_FAILED;
        changed.notify_all();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stopping || (!queue.empty() && !loads_held.load()); });
            if (stopping) {
                return;
            }
            std::shared_ptr<LoadTask> task = queue.front();
            queue.pop_front();
            run(task, lock);
        }
    }

    void start_worker() {
        if (!worker.joinable()) {
            worker = std::thread([this] { work(); });
        }
    }
};

} // namespace internal

ResourceLoader* ResourceLoader::get_singleton() { return internal::loader_singleton; }

ResourceLoader::ResourceLoader() : state(new internal::ResourceLoaderState()) {
    if (internal::loader_singleton == nullptr) {
        internal::loader_singleton = this;
        std::lock_guard<std::mutex> lock(internal::active_state_mutex);
        internal::active_state = state;
    }
}

ResourceLoader::~ResourceLoader() {
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->stopping = true;
        state->changed.notify_all();
    }
    if (state->worker.joinable()) {
        state->worker.join();
    }
    if (internal::loader_singleton == this) {
        internal::loader_singleton = nullptr;
        std::lock_guard<std::mutex> lock(internal::active_state_mutex);
        internal::active_state = nullptr;
    }
    delete state;
}

Error ResourceLoader::load_threaded_request(const String& p_path, const String& p_type_hint, bool,
                                            CacheMode p_cache_mode) {
    ERR_FAIL_COND_V_MSG(p_path.is_empty(), ERR_INVALID_PARAMETER, "A threaded load needs a path.");
    const String path = internal::localize_path(p_path);
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->tasks.find(path);
    if (it != state->tasks.end()) {
        it->second->requests++;
        return OK;
    }
    auto task = std::make_shared<internal::LoadTask>();
    task->path = path;
    task->type_hint = p_type_hint;
    task->cache_mode = p_cache_mode;
    task->requests = 1;
    if (p_cache_mode == CACHE_MODE_REUSE) {
        task->result = internal::resource_cache_get(path);
        if (task->result.is_valid()) {
            task->started = true;
            task->status = THREAD_LOAD_LOADED;
            task->progress.store(1.0f);
        }
    }
    if (!task->started) {
        state->queue.push_back(task);
        state->start_worker();
        state->changed.notify_all();
    }
    state->tasks.emplace(path, task);
    return OK;
}

ResourceLoader::ThreadLoadStatus ResourceLoader::load_threaded_get_status(const String& p_path,
                                                                          const Array& p_progress) {
    const String path = internal::localize_path(p_path);
    ThreadLoadStatus status = THREAD_LOAD_INVALID_RESOURCE;
    float progress = 0.0f;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        auto it = state->tasks.find(path);
        if (it != state->tasks.end()) {
            status = it->second->status;
            progress = it->second->progress.load();
        }
    }
    Array out = p_progress; // shares the caller's array
    out.resize(1);
    out[0] = progress;
    return status;
}

Ref<Resource> ResourceLoader::load_threaded_get(const String& p_path) {
    const String path = internal::localize_path(p_path);
    std::unique_lock<std::mutex> lock(state->mutex);
    auto it = state->tasks.find(path);
    if (it == state->tasks.end()) {
        return Ref<Resource>();
    }
    std::shared_ptr<internal::LoadTask> task = it->second;
    if (!task->started) {
        state->queue.erase(std::remove(state->queue.begin(), state->queue.end(), task), state->queue.end());
        state->run(task, lock);
    }
    state->changed.wait(lock, [&] { return task->status != THREAD_LOAD_IN_PROGRESS; });
    Ref<Resource> result = task->result;
    if (--task->requests == 0) {
        auto current = state->tasks.find(path);
        if (current != state->tasks.end() && current->second == task) {
            state->tasks.erase(current);
        }
    }
    return result;
}

Ref<Resource> ResourceLoader::load(const String& p_path, const String& p_type_hint, CacheMode p_cache_mode) {
    return internal::load_resource(p_path, p_type_hint, p_cache_mode);
}

PackedStringArray ResourceLoader::get_recognized_extensions_for_type(const String& p_type) {
    PackedStringArray out;
    for (const auto& kind : internal::FILE_KINDS) {
        if (internal::serves(kind, p_type)) {
            out.push_back(kind.extension);
        }
    }
    return out;
}

bool ResourceLoader::has_cached(const String& p_path) {
    return internal::resource_cache_get(internal::localize_path(p_path)).is_valid();
}

Ref<Resource> ResourceLoader::get_cached_ref(const String& p_path) {
    return internal::resource_cache_get(internal::localize_path(p_path));
}

bool ResourceLoader::exists(const String& p_path, const String& p_type_hint) {
    const String path = internal::localize_path(p_path);
    const internal::FileKind* kind = internal::kind_of(path);
    if (kind == nullptr || !internal::serves(*kind, p_type_hint)) {
        return false;
    }
    if (has_cached(path)) {
        return true;
    }
    std::error_code ec;
    const std::filesystem::path file = internal::globalize_path(path);
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

void ResourceLoader::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load_threaded_request", "path", "type_hint", "use_sub_threads", "cache_mode"),
                         &ResourceLoader::load_threaded_request, String(), false, CACHE_MODE_REUSE);
    ClassDB::bind_method(D_METHOD("load_threaded_get_status", "path", "progress"),
                         &ResourceLoader::load_threaded_get_status, Array());
    ClassDB::bind_method(D_METHOD("load_threaded_get", "path"), &ResourceLoader::load_threaded_get);
    ClassDB::bind_method(D_METHOD("load", "path", "type_hint", "cache_mode"), &ResourceLoader::load, String(),
                         CACHE_MODE_REUSE);
    ClassDB::bind_method(D_METHOD("has_cached", "path"), &ResourceLoader::has_cached);
    ClassDB::bind_method(D_METHOD("exists", "path", "type_hint"), &ResourceLoader::exists, String());
}

void internal::register_resource_classes() {
    ClassDB::register_class<PackedScene>();
    ClassDB::register_class<Texture>(true);
    ClassDB::register_class<Texture2D>();
    ClassDB::register_class<CompressedTexture2D>();
    ClassDB::register_class<MissingResource>();
    ClassDB::register_class<MissingNode>();
    ClassDB::register_abstract_class<ResourceLoader>();
}

} // namespace godot

namespace godot::internal {

// The main thread waits here; the worker never takes active_state_mutex, so
// holding it while waiting on the state's own mutex cannot block a load.
// A load that a caller runs itself (load_threaded_get of a queued request) is
// counted in running too and its task kept alive by the caller, which finds it
// forgotten afterwards and returns its result all the same.
void forget_threaded_loads() {
    std::lock_guard<std::mutex> guard(active_state_mutex);
    if (ResourceLoaderState* state = active_state) {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [state] { return state->running == 0; });
        state->queue.clear();
        state->tasks.clear();
    }
}

} // namespace godot::internal

namespace headless {

void hold_threaded_loads(bool p_hold) {
    godot::internal::loads_held.store(p_hold);
    std::lock_guard<std::mutex> guard(godot::internal::active_state_mutex);
    if (godot::internal::ResourceLoaderState* state = godot::internal::active_state) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->changed.notify_all();
    }
}

} // namespace headless
