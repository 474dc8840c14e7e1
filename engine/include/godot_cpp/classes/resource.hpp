#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class Resource : public RefCounted {
    GODOT_STANDIN_ENGINE_CLASS(Resource, RefCounted)

public:
    // The res:// path the resource was loaded from ("" when made in code).
    String get_path() const { return path; }
    void set_path(const String& p_path) { path = p_path; }
    void take_over_path(const String& p_path) { path = p_path; }
    String get_name() const { return name; }
    void set_name(const String& p_name) { name = p_name; }
    bool is_local_to_scene() const { return local_to_scene; }
    void set_local_to_scene(bool p_enable) { local_to_scene = p_enable; }

protected:
    static void _bind_methods();

private:
    String path;
    String name;
    bool local_to_scene = false;
};

} // namespace godot
