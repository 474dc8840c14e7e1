#pragma once
// Input picking: screen touches, drags and mouse buttons no node handled are
// kept until the next physics frame, which gives them as "input_event" to the
// pickable CollisionObject2D whose shapes contain the point, then, unhandled,
// to the nearest ray-pickable CollisionObject3D on the current camera's ray
// through it. Main thread only. Not installed.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>

namespace godot {
class SceneTree;
}

namespace godot::internal {

// Keeps p_event when it is one picking looks at (an event with a place on screen).
void queue_input_pick(const Ref<InputEvent>& p_event);
// Picks for every kept event, topmost object first, until one handles it.
void process_input_picking(SceneTree* p_tree);
void clear_input_picks();

} // namespace godot::internal
