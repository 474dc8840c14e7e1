// Registers the animation classes, bases before the classes built on them.
#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_mixer.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "headless_internal.hpp"

namespace godot::internal {

void register_animation_classes() {
    ClassDB::register_class<Animation>();
    ClassDB::register_class<AnimationLibrary>();
    ClassDB::register_abstract_class<AnimationMixer>();
    ClassDB::register_class<AnimationPlayer>();
}

} // namespace godot::internal
