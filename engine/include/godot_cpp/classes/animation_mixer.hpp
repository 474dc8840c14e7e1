#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <map>

namespace godot {

class Animation;
class AnimationLibrary;

// Holds animation libraries; an animation of the library "" is named by its own
// name, one of another library "library/name". Advances its animations in the
// frame its callback mode names.
class AnimationMixer : public Node {
    GODOT_STANDIN_ENGINE_CLASS(AnimationMixer, Node)

public:
    enum AnimationCallbackModeProcess {
        ANIMATION_CALLBACK_MODE_PROCESS_PHYSICS = 0,
        ANIMATION_CALLBACK_MODE_PROCESS_IDLE = 1,
        ANIMATION_CALLBACK_MODE_PROCESS_MANUAL = 2,
    };

    Error add_animation_library(const StringName& p_name, const Ref<AnimationLibrary>& p_library);
    void remove_animation_library(const StringName& p_name);
    bool has_animation_library(const StringName& p_name) const;
    Ref<AnimationLibrary> get_animation_library(const StringName& p_name) const;
    TypedArray<StringName> get_animation_library_list() const;
    bool has_animation(const StringName& p_name) const;
    Ref<Animation> get_animation(const StringName& p_name) const;
    PackedStringArray get_animation_list() const;
    void set_active(bool p_active) { active = p_active; }
    bool is_active() const { return active; }
    void set_callback_mode_process(AnimationCallbackModeProcess p_mode) { callback_mode_process = p_mode; }
    AnimationCallbackModeProcess get_callback_mode_process() const { return callback_mode_process; }
    // Advances the animations by p_delta seconds now.
    void advance(double p_delta);

protected:
    static void _bind_methods();
    void _internal_process(double p_delta) override;
    void _internal_physics_process(double p_delta) override;
    // What a subclass does with p_delta seconds of its clock.
    virtual void _advance_clock(double) {}
    // The Animation named p_name (library/name), or null; no error.
    Ref<Animation> find_animation(const StringName& p_name) const;

private:
    // The "libraries" property scene files store: {library name: AnimationLibrary}.
    void _set_libraries(const Dictionary& p_libraries);
    Dictionary _get_libraries() const;

    std::map<String, Ref<RefCounted>> libraries; // each an AnimationLibrary, by name
    bool active = true;
    AnimationCallbackModeProcess callback_mode_process = ANIMATION_CALLBACK_MODE_PROCESS_IDLE;
};

} // namespace godot
