#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

namespace {

// Names the engine refuses: they would clash with "library/name" and with
// property paths.
bool is_valid_animation_name(const String& p_name) {
    return !p_name.is_empty() && !p_name.contains("/") && !p_name.contains(":") && !p_name.contains(",") &&
           !p_name.contains("[");
}

} // namespace

Error AnimationLibrary::add_animation(const StringName& p_name, const Ref<Animation>& p_animation) {
    ERR_FAIL_COND_V_MSG(!is_valid_animation_name(String(p_name)), ERR_INVALID_PARAMETER,
                        String("Invalid animation name: '") + String(p_name) + "'.");
    ERR_FAIL_COND_V(p_animation.is_null(), ERR_INVALID_PARAMETER);
    animations[String(p_name)] = Ref<RefCounted>(p_animation.ptr());
    return OK;
}

void AnimationLibrary::remove_animation(const StringName& p_name) {
    ERR_FAIL_COND_MSG(animations.erase(String(p_name)) == 0, String("Animation not found: ") + String(p_name) + ".");
}

bool AnimationLibrary::has_animation(const StringName& p_name) const { return animations.count(String(p_name)) != 0; }

Ref<Animation> AnimationLibrary::get_animation(const StringName& p_name) const {
    auto it = animations.find(String(p_name));
    ERR_FAIL_COND_V_MSG(it == animations.end(), Ref<Animation>(),
                        String("Animation not found: \"") + String(p_name) + "\".");
    return Ref<Animation>(Object::cast_to<Animation>(it->second.ptr()));
}

TypedArray<StringName> AnimationLibrary::get_animation_list() const {
    TypedArray<StringName> names;
    for (const auto& entry : animations) {
        names.push_back(StringName(entry.first));
    }
    return names;
}

void AnimationLibrary::_set_data(const Dictionary& p_data) {
    animations.clear();
    Array names = p_data.keys();
    for (int64_t i = 0; i < names.size(); ++i) {
        Animation* animation = Object::cast_to<Animation>(static_cast<Object*>(p_data[names[i]]));
        if (animation == nullptr) {
            ERR_PRINT(String("Animation '") + names[i].stringify() + "' is not an Animation.");
            continue;
        }
        add_animation(StringName(names[i].stringify()), Ref<Animation>(animation));
    }
}

Dictionary AnimationLibrary::_get_data() const {
    Dictionary data;
    for (const auto& entry : animations) {
        data[StringName(entry.first)] = Variant(entry.second.ptr());
    }
    return data;
}

void AnimationLibrary::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_animation", "name", "animation"), &AnimationLibrary::add_animation);
    ClassDB::bind_method(D_METHOD("remove_animation", "name"), &AnimationLibrary::remove_animation);
    ClassDB::bind_method(D_METHOD("has_animation", "name"), &AnimationLibrary::has_animation);
    ClassDB::bind_method(D_METHOD("get_animation", "name"), &AnimationLibrary::get_animation);
    ClassDB::bind_method(D_METHOD("get_animation_list"), &AnimationLibrary::get_animation_list);
    ClassDB::bind_method(D_METHOD("_set_data", "data"), &AnimationLibrary::_set_data);
    ClassDB::bind_method(D_METHOD("_get_data"), &AnimationLibrary::_get_data);
    ClassDB::add_property("AnimationLibrary", PropertyInfo(Variant::DICTIONARY, "_data"), "_set_data", "_get_data");
}

} // namespace godot
