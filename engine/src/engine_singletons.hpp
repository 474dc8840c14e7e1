#pragma once
// The engine's process-wide singletons, created and freed by the runtime. Not installed.

namespace godot {
class Engine;
class Input;
class InputMap;
class OS;

namespace internal {

extern Engine* engine_singleton;
extern OS* os_singleton;
extern Input* input_singleton;
extern InputMap* input_map_singleton;

} // namespace internal
} // namespace godot
