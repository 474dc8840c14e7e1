#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <map>

namespace godot {

class Animation;

// Animations by name; an AnimationMixer holds its animations in libraries.
class AnimationLibrary : public Resource {
    GODOT_STANDIN_ENGINE_CLASS(AnimationLibrary, Resource)

public:
    Error add_animation(const StringName& p_name, const Ref<Animation>& p_animation);
    void remove_animation(const StringName& p_name);
    bool has_animation(const StringName& p_name) const;
    Ref<Animation> get_animation(const StringName& p_name) const;
    TypedArray<StringName> get_animation_list() const;

protected:
    static void _bind_methods();

private:
    // The "_data" property scene files store: {name: Animation}.
    void _set_data(const Dictionary& p_data);
    Dictionary _get_data() const;

    std::map<String, Ref<RefCounted>> animations; // each an Animation, by name (sorted, as listed)
};

} // namespace godot
