#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_mixer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

namespace {

bool is_valid_library_name(const String& p_name) {
    return !p_name.contains("/") && !p_name.contains(":") && !p_name.contains(",") && !p_name.contains("[");
}

} // namespace

Error AnimationMixer::add_animation_library(const StringName& p_name, const Ref<AnimationLibrary>& p_library) {
    const String name(p_name);
    ERR_FAIL_COND_V(p_library.is_null(), ERR_INVALID_PARAMETER);
    ERR_FAIL_COND_V_MSG(!is_valid_library_name(name), ERR_INVALID_PARAMETER,
                        String("Invalid animation library name: '") + name + "'.");
    ERR_FAIL_COND_V_MSG(libraries.count(name) != 0, ERR_ALREADY_EXISTS,
                        String("Can't add animation library twice with name: ") + name);
    libraries[name] = Ref<RefCounted>(p_library.ptr());
    return OK;
}

void AnimationMixer::remove_animation_library(const StringName& p_name) {
    ERR_FAIL_COND_MSG(libraries.erase(String(p_name)) == 0,
                      String("Animation library not found: ") + String(p_name) + ".");
}

bool AnimationMixer::has_animation_library(const StringName& p_name) const {
    return libraries.count(String(p_name)) != 0;
}

Ref<AnimationLibrary> AnimationMixer::get_animation_library(const StringName& p_name) const {
    auto it = libraries.find(String(p_name));
    ERR_FAIL_COND_V(it == libraries.end(), Ref<AnimationLibrary>());
    return Ref<AnimationLibrary>(Object::cast_to<AnimationLibrary>(it->second.ptr()));
}

TypedArray<StringName> AnimationMixer::get_animation_library_list() const {
    TypedArray<StringName> names;
    for (const auto& entry : libraries) {
        names.push_back(StringName(entry.first));
    }
    return names;
}

Ref<Animation> AnimationMixer::find_animation(const StringName& p_name) const {
    const String name(p_name);
    const int64_t slash = name.find("/");
    const String library_name = slash < 0 ? String() : name.substr(0, slash);
    const String animation_name = slash < 0 ? name : name.substr(slash + 1);
    auto it = libraries.find(library_name);
    if (it == libraries.end()) {
        return Ref<Animation>();
    }
    const AnimationLibrary* library = Object::cast_to<AnimationLibrary>(it->second.ptr());
    if (library == nullptr || !library->has_animation(StringName(animation_name))) {
        return Ref<Animation>();
    }
    return library->get_animation(StringName(animation_name));
}

bool AnimationMixer::has_animation(const StringName& p_name) const { return find_animation(p_name).is_valid(); }

Ref<Animation> AnimationMixer::get_animation(const StringName& p_name) const {
    Ref<Animation> animation = find_animation(p_name);
    ERR_FAIL_COND_V_MSG(animation.is_null(), Ref<Animation>(),
                        String("Animation not found: \"") + String(p_name) + "\".");
    return animation;
}

PackedStringArray AnimationMixer::get_animation_list() const {
    PackedStringArray names;
    for (const auto& [library_name, held] : libraries) {
        const AnimationLibrary* library = Object::cast_to<AnimationLibrary>(held.ptr());
        if (library == nullptr) {
            continue;
        }
        TypedArray<StringName> animations = library->get_animation_list();
        for (int64_t i = 0; i < animations.size(); ++i) {
            const String animation = animations[i].stringify();
            names.push_back(library_name.is_empty() ? animation : library_name + "/" + animation);
        }
    }
    return names;
}

void AnimationMixer::advance(double p_delta) { _advance_clock(p_delta); }

void AnimationMixer::_internal_process(double p_delta) {
    if (active && callback_mode_process == ANIMATION_CALLBACK_MODE_PROCESS_IDLE) {
        _advance_clock(p_delta);
    }
}

void AnimationMixer::_internal_physics_process(double p_delta) {
    if (active && callback_mode_process == ANIMATION_CALLBACK_MODE_PROCESS_PHYSICS) {
        _advance_clock(p_delta);
    }
}

void AnimationMixer::_set_libraries(const Dictionary& p_libraries) {
    libraries.clear();
    Array names = p_libraries.keys();
    for (int64_t i = 0; i < names.size(); ++i) {
        AnimationLibrary* library = Object::cast_to<AnimationLibrary>(static_cast<Object*>(p_libraries[names[i]]));
        if (library == nullptr) {
            ERR_PRINT(String("Animation library '") + names[i].stringify() + "' is not an AnimationLibrary.");
            continue;
        }
        add_animation_library(StringName(names[i].stringify()), Ref<AnimationLibrary>(library));
    }
}

Dictionary AnimationMixer::_get_libraries() const {
    Dictionary out;
    for (const auto& entry : libraries) {
        out[StringName(entry.first)] = Variant(entry.second.ptr());
    }
    return out;
}

void AnimationMixer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_animation_library", "name", "library"), &AnimationMixer::add_animation_library);
    ClassDB::bind_method(D_METHOD("remove_animation_library", "name"), &AnimationMixer::remove_animation_library);
    ClassDB::bind_method(D_METHOD("has_animation_library", "name"), &AnimationMixer::has_animation_library);
    ClassDB::bind_method(D_METHOD("get_animation_library", "name"), &AnimationMixer::get_animation_library);
    ClassDB::bind_method(D_METHOD("get_animation_library_list"), &AnimationMixer::get_animation_library_list);
    ClassDB::bind_method(D_METHOD("has_animation", "name"), &AnimationMixer::has_animation);
    ClassDB::bind_method(D_METHOD("get_animation", "name"), &AnimationMixer::get_animation);
    ClassDB::bind_method(D_METHOD("get_animation_list"), &AnimationMixer::get_animation_list);
    ClassDB::bind_method(D_METHOD("set_active", "active"), &AnimationMixer::set_active);
    ClassDB::bind_method(D_METHOD("is_active"), &AnimationMixer::is_active);
    ClassDB::bind_method(D_METHOD("set_callback_mode_process", "mode"), &AnimationMixer::set_callback_mode_process);
    ClassDB::bind_method(D_METHOD("get_callback_mode_process"), &AnimationMixer::get_callback_mode_process);
    ClassDB::bind_method(D_METHOD("advance", "delta"), &AnimationMixer::advance);
    ClassDB::bind_method(D_METHOD("_set_libraries", "libraries"), &AnimationMixer::_set_libraries);
    ClassDB::bind_method(D_METHOD("_get_libraries"), &AnimationMixer::_get_libraries);
    ClassDB::add_property("AnimationMixer", PropertyInfo(Variant::BOOL, "active"), "set_active", "is_active");
    ClassDB::add_property("AnimationMixer", PropertyInfo(Variant::INT, "callback_mode_process"),
                          "set_callback_mode_process", "get_callback_mode_process");
    ClassDB::add_property("AnimationMixer", PropertyInfo(Variant::DICTIONARY, "libraries"), "_set_libraries",
                          "_get_libraries");
    ClassDB::add_signal("AnimationMixer",
                        MethodInfo("animation_started", PropertyInfo(Variant::STRING_NAME, "anim_name")));
    ClassDB::add_signal("AnimationMixer",
                        MethodInfo("animation_finished", PropertyInfo(Variant::STRING_NAME, "anim_name")));
}

} // namespace godot
