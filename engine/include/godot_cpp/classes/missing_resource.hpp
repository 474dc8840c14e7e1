#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

// Stands in for a scene's sub-resource whose class is not registered.
class MissingResource : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(MissingResource, Resource)

public:
    void set_original_class(const String& p_class) { original_class = p_class; }
    String get_original_class() const { return original_class; }
    void set_recording_properties(bool p_enable) { recording_properties = p_enable; }
    bool is_recording_properties() const { return recording_properties; }

protected:
    static void _bind_methods();

private:
    String original_class;
    bool recording_properties = false;
};

} // namespace godot
