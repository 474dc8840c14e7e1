#pragma once
// Shared state of the headless engine's sources. Not installed.

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/method_bind.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace godot {
class SceneTree;
class InputEvent;
class RefCounted;

namespace internal {

struct StringNameHasher {
    size_t operator()(const StringName& p_name) const { return p_name.hash(); }
};

struct PropertyRecord {
    PropertyInfo info;
    StringName setter;
    StringName getter;
};

struct ClassInfo {
    ClassRegistration registration;
    ClassInfo* parent = nullptr;
    int level = 0;
    std::vector<std::unique_ptr<MethodBind>> methods; // binding order
    std::unordered_map<StringName, MethodBind*, StringNameHasher> method_map;
    std::vector<MethodInfo> signals;
    std::vector<PropertyRecord> properties;
    std::unordered_map<StringName, int64_t, StringNameHasher> constants;
};

// Grants the engine's sources access to protected members of objects.
struct ClassAccess {
    static void notify(Object* p_object, int p_what, bool p_reversed) { p_object->_notificationv(p_what, p_reversed); }
    static const StringName& class_name(const Object* p_object) { return p_object->_get_class_namev(); }
    static void set_placeholder(Object* p_object, const StringName& p_class);
    // Adds a reference unless the object is already being released (no
    // reference left), so that a cache never hands out an object being freed.
    static bool reference_if_alive(RefCounted* p_object);
};

// ---- class database --------------------------------------------------------
ClassInfo* find_class(const StringName& p_name);
ClassInfo* class_of(const Object* p_object);
MethodBind* find_method(const ClassInfo* p_class, const StringName& p_method);
bool class_has_signal(const ClassInfo* p_class, const StringName& p_signal);
const PropertyRecord* find_property(const ClassInfo* p_class, const StringName& p_property);
bool class_inherits(const ClassInfo* p_class, const StringName& p_ancestor);
Object* instantiate_class(const StringName& p_name);
std::vector<ClassInfo*> classes_in_order();
void set_registration_level(int p_level);
void unregister_classes_of_level(int p_level);
void register_engine_classes();
void register_object_class();
// The engine classes defined in other sources, registered after the core
// classes by register_engine_classes in a fixed order (a class's base before it),
// whatever order the sources are linked in.
void register_animation_classes();
void register_config_file_classes();
void register_control_classes();
void register_file_access_classes();
void register_2d_classes();
void register_3d_classes();
void register_opaque_classes();
void register_physics_classes();
void register_resource_classes();
void register_theme_classes();
void mark_placeholder(Object* p_object, const StringName& p_class);

// ---- objects ---------------------------------------------------------------
ObjectID object_db_add(Object* p_object);
void object_db_remove(ObjectID p_id);
Object* object_db_get(ObjectID p_id);
// Calls a bound method with the engine's argument checks. A failure is logged
// in the engine's words after p_report, the start of the engine's line for the
// caller ("Error calling deferred method: "); with an empty p_report it is
// left to r_error, as the engine leaves a failed Object::call or Callable::call.
Variant call_bound(Object* p_object, const StringName& p_method, const Variant** p_args, int p_argcount,
                   GDExtensionCallError& r_error, const String& p_report);

// ---- deferred calls --------------------------------------------------------
void push_deferred_call(ObjectID p_object, const StringName& p_method, std::vector<Variant> p_args);
void flush_deferred_calls();
size_t pending_deferred_calls();
// Engine-side work queued like a deferred call (a container's sort, a control's
// minimum-size update); dropped when p_object was freed before the flush.
void push_deferred_native(ObjectID p_object, std::function<void()> p_call);

// ---- dynamic properties ------------------------------------------------------
// Property names no bound property holds ("theme_override_colors/font_color",
// "Label/colors/font_color"), handled for p_class and the classes built on it.
// A setter or getter returns false for a name it does not know.
using DynamicPropertySetter = bool (*)(Object* p_object, const StringName& p_name, const Variant& p_value);
using DynamicPropertyGetter = bool (*)(const Object* p_object, const StringName& p_name, Variant& r_value);
void add_dynamic_property_handler(const StringName& p_class, DynamicPropertySetter p_setter,
                                  DynamicPropertyGetter p_getter);
bool set_dynamic_property(Object* p_object, const StringName& p_name, const Variant& p_value);
bool get_dynamic_property(const Object* p_object, const StringName& p_name, Variant& r_value);

// Blocks until no threaded resource load is running, then forgets every
// threaded load, queued, loaded or failed, that no one collected: their status
// becomes THREAD_LOAD_INVALID_RESOURCE and a new request loads afresh. The
// stand-in's folder setters call it: loads read res:// and user:// unlocked, and
// a new folder is another project, where the old folder's results mean nothing.
void forget_threaded_loads();

// ---- runtime state ---------------------------------------------------------
enum class FramePhase { IDLE, INPUT, PHYSICS, PROCESS };

struct RuntimeState {
    std::atomic<bool> editor_hint{false};
    std::vector<std::string> feature_tags;
    std::filesystem::path user_dir;
    std::filesystem::path resource_dir;
    std::vector<std::string> cmdline_args;
    uint64_t process_frames = 0;
    uint64_t physics_frames = 0;
    uint64_t frames_drawn = 0;
    double last_process_delta = 0.0;
    double physics_accumulator = 0.0;
    double fps_estimate = 0.0;
    FramePhase phase = FramePhase::IDLE;
    uint32_t version_major = 4;
    uint32_t version_minor = 4;
    uint32_t version_patch = 0;
    SceneTree* tree = nullptr;
    std::thread::id main_thread; // the thread that started the engine
    // The fixed physics rate (the project's physics/common/physics_ticks_per_second)
    // and how many physics steps one frame may run to catch up.
    int32_t physics_ticks_per_second = 60;
    int32_t max_physics_steps_per_frame = 8;

    double physics_step() const { return 1.0 / physics_ticks_per_second; }
};

RuntimeState& runtime();

// Input state kept by the Input singleton.
void input_apply_event(const Ref<InputEvent>& p_event);
// One event through the whole pipeline now: _input, the GUI, the unhandled
// callbacks, then picking (with the touch and mouse events the project emulates).
void dispatch_input_event(const Ref<InputEvent>& p_event);
// Queued for the input phase of the next frame (Input.parse_input_event, the host's injection).
void queue_input_event(const Ref<InputEvent>& p_event);
void create_singletons();
void destroy_singletons();

} // namespace internal
} // namespace godot

namespace headless::internal {
void record_engine_message(const char* p_function, const char* p_file, int p_line, const std::string& p_text,
                           bool p_warning);
}
