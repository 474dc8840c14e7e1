#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine_singletons.hpp"
#include "headless_internal.hpp"
#include "default_theme.hpp"
#include "input_state.hpp"

namespace godot::internal {

void create_singletons() {
    if (engine_singleton == nullptr) {
        engine_singleton = memnew(Engine);
    }
    if (os_singleton == nullptr) {
        os_singleton = memnew(OS);
    }
    if (input_singleton == nullptr) {
        input_singleton = memnew(Input);
    }
    if (input_map_singleton == nullptr) {
        input_map_singleton = memnew(InputMap);
    }
    if (ResourceLoader::get_singleton() == nullptr) {
        memnew(ResourceLoader);
    }
}

void destroy_singletons() {
    release_default_theme();
    // The loader's thread stops first: it may be loading for nobody now.
    memdelete(ResourceLoader::get_singleton());
    memdelete(input_map_singleton);
    memdelete(input_singleton);
    memdelete(os_singleton);
    memdelete(engine_singleton);
    input_map_singleton = nullptr;
    input_singleton = nullptr;
    os_singleton = nullptr;
    engine_singleton = nullptr;
    input_state() = InputState();
}

void register_engine_classes() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    set_registration_level(GDEXTENSION_INITIALIZATION_CORE);
    register_object_class();
    ClassDB::register_class<RefCounted>();
    ClassDB::register_class<Resource>();
    ClassDB::register_abstract_class<InputEvent>();
    ClassDB::register_abstract_class<InputEventFromWindow>();
    ClassDB::register_abstract_class<InputEventWithModifiers>();
    ClassDB::register_class<InputEventAction>();
    ClassDB::register_class<InputEventKey>();
    ClassDB::register_class<InputEventScreenTouch>();
    ClassDB::register_class<InputEventScreenDrag>();
    ClassDB::register_abstract_class<Engine>();
    ClassDB::register_abstract_class<OS>();
    ClassDB::register_abstract_class<Input>();
    ClassDB::register_abstract_class<InputMap>();
    ClassDB::register_abstract_class<MainLoop>();
    ClassDB::register_class<SceneTree>();
    ClassDB::register_class<Node>();
    ClassDB::register_class<Viewport>();
    ClassDB::register_class<Window>();
    ClassDB::register_class<Timer>();
    register_animation_classes();
    register_config_file_classes();
    register_control_classes();
    register_file_access_classes();
    register_2d_classes();
    register_3d_classes();
    register_opaque_classes();
    register_physics_classes();
    register_resource_classes();
    register_theme_classes();
}

} // namespace godot::internal
