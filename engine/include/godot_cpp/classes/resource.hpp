#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

namespace internal {
struct ResourceAccess;
}

class Resource : public RefCounted {
    GODOT_STANDIN_ENGINE_CLASS(Resource, RefCounted)
    friend struct internal::ResourceAccess;

public:
    Resource() = default;
    ~Resource() override;

    // The res:// path the resource was loaded from ("" when made in code).
    String get_path() const { return path; }
    // Sets the path and registers the resource in the loader's cache under it;
    // refused while another live resource holds that path.
    void set_path(const String& p_path);
    // Sets the path and takes the cache entry over from any other resource.
    void take_over_path(const String& p_path);
    String get_name() const { return name; }
    void set_name(const String& p_name) { name = p_name; }
    bool is_local_to_scene() const { return local_to_scene; }
    void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }

protected:
    static void _bind_methods();

private:
    void set_path_internal(const String& p_path, bool p_take_over);

    String path;
    String name;
    bool local_to_scene = false;
    bool cached = false; // registered in the loader's cache under `path`
};

} // namespace godot
