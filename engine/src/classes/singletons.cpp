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
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace godot {

namespace internal {
namespace {

Engine* engine_singleton = nullptr;
OS* os_singleton = nullptr;
Input* input_singleton = nullptr;
InputMap* input_map_singleton = nullptr;

struct ActionState {
    bool pressed = false;
    float strength = 0.0f;
    float raw_strength = 0.0f;
    uint64_t pressed_physics_frame = UINT64_MAX;
    uint64_t pressed_process_frame = UINT64_MAX;
    uint64_t released_physics_frame = UINT64_MAX;
    uint64_t released_process_frame = UINT64_MAX;
};

struct ActionDefinition {
    float deadzone = 0.5f;
    std::vector<Ref<InputEvent>> events;
};

struct InputState {
    std::map<StringName, ActionState> actions;
    std::map<StringName, ActionDefinition> definitions;  // in the order they were added
    std::vector<StringName> definition_order;
    std::map<int64_t, bool> keys;
};

InputState& input_state() {
    static InputState* s = new InputState();
    return *s;
}

const auto start_time = std::chrono::steady_clock::now();

// Frame numbers at which a change made now counts as "just" happened.
uint64_t physics_frame_for_change() {
    RuntimeState& r = runtime();
    return r.phase == FramePhase::PHYSICS ? r.physics_frames : r.physics_frames + 1;
}

uint64_t process_frame_for_change() {
    RuntimeState& r = runtime();
    return r.phase == FramePhase::PROCESS ? r.process_frames : r.process_frames + 1;
}

void set_action(const StringName& p_action, bool p_pressed, float p_strength) {
    ActionState& a = input_state().actions[p_action];
    if (p_pressed && !a.pressed) {
        a.pressed_physics_frame = physics_frame_for_change();
        a.pressed_process_frame = process_frame_for_change();
    } else if (!p_pressed && a.pressed) {
        a.released_physics_frame = physics_frame_for_change();
        a.released_process_frame = process_frame_for_change();
    }
    a.pressed = p_pressed;
    a.strength = p_pressed ? p_strength : 0.0f;
    a.raw_strength = a.strength;
}

bool event_matches(const Ref<InputEvent>& p_event, const Ref<InputEvent>& p_mapped) {
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        (void)action;
        return false;
    }
    auto* key = Object::cast_to<InputEventKey>(p_event.ptr());
    auto* mapped_key = Object::cast_to<InputEventKey>(p_mapped.ptr());
    if (key != nullptr && mapped_key != nullptr) {
        return (mapped_key->get_keycode() != KEY_NONE && key->get_keycode() == mapped_key->get_keycode()) ||
               (mapped_key->get_physical_keycode() != KEY_NONE &&
                key->get_physical_keycode() == mapped_key->get_physical_keycode());
    }
    return false;
}

} // namespace

void input_apply_event(const Ref<InputEvent>& p_event) {
    if (p_event.is_null()) return;
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) {
        set_action(action->get_action(), action->is_pressed(), action->get_strength());
        return;
    }
    if (auto* key = Object::cast_to<InputEventKey>(p_event.ptr())) {
        input_state().keys[key->get_keycode()] = key->is_pressed();
    }
    InputState& s = input_state();
    for (const StringName& name : s.definition_order) {
        for (const auto& mapped : s.definitions[name].events) {
            if (event_matches(p_event, mapped)) set_action(name, p_event->is_pressed(), p_event->is_pressed() ? 1.0f : 0.0f);
        }
    }
}

void input_frame_reset() {}

void create_singletons() {
    if (engine_singleton == nullptr) engine_singleton = memnew(Engine);
    if (os_singleton == nullptr) os_singleton = memnew(OS);
    if (input_singleton == nullptr) input_singleton = memnew(Input);
    if (input_map_singleton == nullptr) input_map_singleton = memnew(InputMap);
    if (ResourceLoader::get_singleton() == nullptr) memnew(ResourceLoader);
}

void destroy_singletons() {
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

} // namespace internal

// ---- Engine ------------------------------------------------------------------

Engine* Engine::get_singleton() { return internal::engine_singleton; }
bool Engine::is_editor_hint() const { return internal::runtime().editor_hint.load(); }
uint64_t Engine::get_process_frames() const { return internal::runtime().process_frames; }
uint64_t Engine::get_physics_frames() const { return internal::runtime().physics_frames; }
int32_t Engine::get_frames_drawn() const { return static_cast<int32_t>(internal::runtime().frames_drawn); }
double Engine::get_frames_per_second() const { return internal::runtime().fps_estimate; }
int32_t Engine::get_physics_ticks_per_second() const { return 60; }
bool Engine::is_in_physics_frame() const { return internal::runtime().phase == internal::FramePhase::PHYSICS; }
MainLoop* Engine::get_main_loop() const { return internal::runtime().tree; }
Dictionary Engine::get_version_info() const {
    auto& r = internal::runtime();
    Dictionary d;
    d["major"] = r.version_major;
    d["minor"] = r.version_minor;
    d["patch"] = r.version_patch;
    d["status"] = "stable";
    d["build"] = "headless";
    d["string"] = String::num_int64(r.version_major) + "." + String::num_int64(r.version_minor) + "." +
                  String::num_int64(r.version_patch) + ".stable.headless";
    return d;
}

void Engine::_bind_methods() {
    ClassDB::bind_method(D_METHOD("is_editor_hint"), &Engine::is_editor_hint);
    ClassDB::bind_method(D_METHOD("get_process_frames"), &Engine::get_process_frames);
    ClassDB::bind_method(D_METHOD("get_physics_frames"), &Engine::get_physics_frames);
}

// ---- OS ------------------------------------------------------------------------

OS* OS::get_singleton() { return internal::os_singleton; }

bool OS::has_feature(const String& p_tag_name) const {
    const auto& tags = internal::runtime().feature_tags;
    std::string tag = p_tag_name.utf8().get_data();
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return true;
    // Tags every run of this engine has.
    return tag == "linux" || tag == "pc" || tag == "64" || tag == "x86_64" || tag == "template" ||
           tag == "headless" || (tag == "editor" && internal::runtime().editor_hint.load());
}

bool OS::request_permission(const String&) { return true; }
bool OS::request_permissions() { return true; }
PackedStringArray OS::get_granted_permissions() const { return PackedStringArray(); }
String OS::get_name() const { return "Linux"; }
String OS::get_user_data_dir() const { return String::utf8(internal::runtime().user_dir.string().c_str()); }
uint64_t OS::get_ticks_msec() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - internal::start_time)
                                     .count());
}
uint64_t OS::get_ticks_usec() const {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - internal::start_time)
                                     .count());
}
void OS::delay_msec(int32_t p_msec) const { std::this_thread::sleep_for(std::chrono::milliseconds(p_msec)); }
void OS::delay_usec(int32_t p_usec) const { std::this_thread::sleep_for(std::chrono::microseconds(p_usec)); }
PackedStringArray OS::get_cmdline_args() {
    PackedStringArray out;
    for (const auto& a : internal::runtime().cmdline_args) out.push_back(String::utf8(a.c_str()));
    return out;
}
String OS::get_environment(const String& p_variable) const {
    const char* v = std::getenv(p_variable.utf8().get_data());
    return v ? String::utf8(v) : String();
}
bool OS::has_environment(const String& p_variable) const { return std::getenv(p_variable.utf8().get_data()) != nullptr; }
int32_t OS::get_processor_count() const { return static_cast<int32_t>(std::thread::hardware_concurrency()); }
int32_t OS::get_process_id() const { return static_cast<int32_t>(getpid()); }
String OS::get_executable_path() const {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return String();
    buf[n] = '\0';
    return String::utf8(buf);
}

void OS::_bind_methods() {
    ClassDB::bind_method(D_METHOD("has_feature", "tag_name"), &OS::has_feature);
    ClassDB::bind_method(D_METHOD("get_name"), &OS::get_name);
}

// ---- Input ---------------------------------------------------------------------

Input* Input::get_singleton() { return internal::input_singleton; }

namespace {
const internal::ActionState* find_action(const StringName& p_action) {
    auto& actions = internal::input_state().actions;
    auto it = actions.find(p_action);
    return it == actions.end() ? nullptr : &it->second;
}

void warn_unknown_action(const StringName& p_action) {
    if (!InputMap::get_singleton()->has_action(p_action)) {
        ERR_PRINT(String("The InputMap action \"") + String(p_action) + "\" doesn't exist.");
    }
}
} // namespace

bool Input::is_action_pressed(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    return a != nullptr && a->pressed;
}

bool Input::is_action_just_pressed(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    if (a == nullptr || !a->pressed) return false;
    auto& r = internal::runtime();
    return r.phase == internal::FramePhase::PHYSICS ? a->pressed_physics_frame == r.physics_frames
                                                    : a->pressed_process_frame == r.process_frames;
}

bool Input::is_action_just_released(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    if (a == nullptr || a->pressed) return false;
    auto& r = internal::runtime();
    return r.phase == internal::FramePhase::PHYSICS ? a->released_physics_frame == r.physics_frames
                                                    : a->released_process_frame == r.process_frames;
}

float Input::get_action_strength(const StringName& p_action, bool) const {
    warn_unknown_action(p_action);
    const auto* a = find_action(p_action);
    return a ? a->strength : 0.0f;
}

float Input::get_action_raw_strength(const StringName& p_action, bool) const {
    const auto* a = find_action(p_action);
    return a ? a->raw_strength : 0.0f;
}

float Input::get_axis(const StringName& p_negative_action, const StringName& p_positive_action) const {
    return get_action_strength(p_positive_action) - get_action_strength(p_negative_action);
}

Vector2 Input::get_vector(const StringName& p_negative_x, const StringName& p_positive_x,
                          const StringName& p_negative_y, const StringName& p_positive_y, float p_deadzone) const {
    Vector2 v(get_action_raw_strength(p_positive_x) - get_action_raw_strength(p_negative_x),
              get_action_raw_strength(p_positive_y) - get_action_raw_strength(p_negative_y));
    if (p_deadzone < 0.0f) {
        p_deadzone = 0.25f * (InputMap::get_singleton()->action_get_deadzone(p_positive_x) +
                              InputMap::get_singleton()->action_get_deadzone(p_negative_x) +
                              InputMap::get_singleton()->action_get_deadzone(p_positive_y) +
                              InputMap::get_singleton()->action_get_deadzone(p_negative_y));
    }
    float length = v.length();
    if (length <= p_deadzone) return Vector2();
    if (length > 1.0f) return v / length;
    return v * (Math::clamp((length - p_deadzone) / (1.0f - p_deadzone), 0.0f, 1.0f) / length);
}

void Input::action_press(const StringName& p_action, float p_strength) { internal::set_action(p_action, true, p_strength); }
void Input::action_release(const StringName& p_action) { internal::set_action(p_action, false, 0.0f); }

bool Input::is_key_pressed(Key p_keycode) const {
    auto& keys = internal::input_state().keys;
    auto it = keys.find(p_keycode);
    return it != keys.end() && it->second;
}

bool Input::is_anything_pressed() const {
    for (const auto& [name, a] : internal::input_state().actions) {
        if (a.pressed) return true;
    }
    return false;
}

void Input::parse_input_event(const Ref<InputEvent>& p_event) { internal::input_apply_event(p_event); }
void Input::flush_buffered_events() {}

void Input::_bind_methods() {
    ClassDB::bind_method(D_METHOD("is_action_pressed", "action", "exact_match"), &Input::is_action_pressed, false);
    ClassDB::bind_method(D_METHOD("action_press", "action", "strength"), &Input::action_press, 1.0f);
    ClassDB::bind_method(D_METHOD("action_release", "action"), &Input::action_release);
}

// ---- InputMap ------------------------------------------------------------------

InputMap* InputMap::get_singleton() { return internal::input_map_singleton; }

bool InputMap::has_action(const StringName& p_action) const {
    return internal::input_state().definitions.count(p_action) != 0;
}

TypedArray<StringName> InputMap::get_actions() {
    TypedArray<StringName> out;
    for (const auto& name : internal::input_state().definition_order) out.push_back(name);
    return out;
}

void InputMap::add_action(const StringName& p_action, float p_deadzone) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) != 0,
                      String("InputMap already has action \"") + String(p_action) + "\".");
    s.definitions[p_action].deadzone = p_deadzone;
    s.definition_order.push_back(p_action);
}

void InputMap::erase_action(const StringName& p_action) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) == 0,
                      String("Request for nonexistent InputMap action '") + String(p_action) + "'.");
    s.definitions.erase(p_action);
    s.definition_order.erase(std::remove(s.definition_order.begin(), s.definition_order.end(), p_action),
                             s.definition_order.end());
}

void InputMap::action_set_deadzone(const StringName& p_action, float p_deadzone) {
    auto& s = internal::input_state();
    ERR_FAIL_COND(s.definitions.count(p_action) == 0);
    s.definitions[p_action].deadzone = p_deadzone;
}

float InputMap::action_get_deadzone(const StringName& p_action) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    return it == s.definitions.end() ? 0.5f : it->second.deadzone;
}

void InputMap::action_add_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    ERR_FAIL_COND_MSG(s.definitions.count(p_action) == 0,
                      String("Request for nonexistent InputMap action '") + String(p_action) + "'.");
    ERR_FAIL_COND(p_event.is_null());
    s.definitions[p_action].events.push_back(p_event);
}

bool InputMap::action_has_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) return false;
    for (const auto& e : it->second.events) {
        if (e == p_event || internal::event_matches(p_event, e)) return true;
    }
    return false;
}

void InputMap::action_erase_event(const StringName& p_action, const Ref<InputEvent>& p_event) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) return;
    auto& events = it->second.events;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const Ref<InputEvent>& e) { return e == p_event || internal::event_matches(p_event, e); }),
                 events.end());
}

void InputMap::action_erase_events(const StringName& p_action) {
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it != s.definitions.end()) it->second.events.clear();
}

TypedArray<InputEvent> InputMap::action_get_events(const StringName& p_action) {
    TypedArray<InputEvent> out;
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it != s.definitions.end()) {
        for (const auto& e : it->second.events) out.push_back(e);
    }
    return out;
}

bool InputMap::event_is_action(const Ref<InputEvent>& p_event, const StringName& p_action, bool) const {
    if (p_event.is_null()) return false;
    if (auto* action = Object::cast_to<InputEventAction>(p_event.ptr())) return action->get_action() == p_action;
    auto& s = internal::input_state();
    auto it = s.definitions.find(p_action);
    if (it == s.definitions.end()) return false;
    for (const auto& e : it->second.events) {
        if (internal::event_matches(p_event, e)) return true;
    }
    return false;
}

void InputMap::load_from_project_settings() {}

void InputMap::_bind_methods() {
    ClassDB::bind_method(D_METHOD("has_action", "action"), &InputMap::has_action);
}

// ---- input events ----------------------------------------------------------------

bool InputEvent::is_action(const StringName& p_action, bool p_exact_match) const {
    return InputMap::get_singleton()->event_is_action(Ref<InputEvent>(const_cast<InputEvent*>(this)), p_action,
                                                      p_exact_match);
}

bool InputEvent::is_action_pressed(const StringName& p_action, bool p_allow_echo, bool p_exact_match) const {
    return is_action(p_action, p_exact_match) && is_pressed() && (p_allow_echo || !is_echo());
}

bool InputEvent::is_action_released(const StringName& p_action, bool p_exact_match) const {
    return is_action(p_action, p_exact_match) && !is_pressed();
}

float InputEvent::get_action_strength(const StringName& p_action, bool p_exact_match) const {
    if (!is_action(p_action, p_exact_match) || !is_pressed()) return 0.0f;
    if (auto* action = Object::cast_to<InputEventAction>(const_cast<InputEvent*>(this))) return action->get_strength();
    return 1.0f;
}

void InputEvent::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_device", "device"), &InputEvent::set_device);
    ClassDB::bind_method(D_METHOD("get_device"), &InputEvent::get_device);
    ClassDB::bind_method(D_METHOD("is_pressed"), &InputEvent::is_pressed);
    ClassDB::bind_method(D_METHOD("is_echo"), &InputEvent::is_echo);
    ClassDB::add_property("InputEvent", PropertyInfo(Variant::INT, "device"), "set_device", "get_device");
}

void InputEventFromWindow::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_window_id", "id"), &InputEventFromWindow::set_window_id);
    ClassDB::bind_method(D_METHOD("get_window_id"), &InputEventFromWindow::get_window_id);
    ClassDB::add_property("InputEventFromWindow", PropertyInfo(Variant::INT, "window_id"), "set_window_id",
                          "get_window_id");
}

void InputEventWithModifiers::_bind_methods() {}

void InputEventAction::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_action", "action"), &InputEventAction::set_action);
    ClassDB::bind_method(D_METHOD("get_action"), &InputEventAction::get_action);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventAction::set_pressed);
    ClassDB::bind_method(D_METHOD("set_strength", "strength"), &InputEventAction::set_strength);
    ClassDB::bind_method(D_METHOD("get_strength"), &InputEventAction::get_strength);
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::STRING_NAME, "action"), "set_action", "get_action");
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("InputEventAction", PropertyInfo(Variant::FLOAT, "strength"), "set_strength", "get_strength");
}

void InputEventKey::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventKey::set_pressed);
    ClassDB::bind_method(D_METHOD("set_keycode", "keycode"), &InputEventKey::set_keycode);
    ClassDB::bind_method(D_METHOD("get_keycode"), &InputEventKey::get_keycode);
    ClassDB::bind_method(D_METHOD("set_physical_keycode", "physical_keycode"), &InputEventKey::set_physical_keycode);
    ClassDB::bind_method(D_METHOD("get_physical_keycode"), &InputEventKey::get_physical_keycode);
    ClassDB::bind_method(D_METHOD("set_echo", "echo"), &InputEventKey::set_echo);
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::INT, "keycode"), "set_keycode", "get_keycode");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::INT, "physical_keycode"), "set_physical_keycode",
                          "get_physical_keycode");
    ClassDB::add_property("InputEventKey", PropertyInfo(Variant::BOOL, "echo"), "set_echo", "is_echo");
}

void InputEventScreenTouch::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_index", "index"), &InputEventScreenTouch::set_index);
    ClassDB::bind_method(D_METHOD("get_index"), &InputEventScreenTouch::get_index);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &InputEventScreenTouch::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &InputEventScreenTouch::get_position);
    ClassDB::bind_method(D_METHOD("set_pressed", "pressed"), &InputEventScreenTouch::set_pressed);
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
    ClassDB::add_property("InputEventScreenTouch", PropertyInfo(Variant::BOOL, "pressed"), "set_pressed", "is_pressed");
}

void InputEventScreenDrag::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_index", "index"), &InputEventScreenDrag::set_index);
    ClassDB::bind_method(D_METHOD("get_index"), &InputEventScreenDrag::get_index);
    ClassDB::bind_method(D_METHOD("set_position", "position"), &InputEventScreenDrag::set_position);
    ClassDB::bind_method(D_METHOD("get_position"), &InputEventScreenDrag::get_position);
    ClassDB::bind_method(D_METHOD("set_relative", "relative"), &InputEventScreenDrag::set_relative);
    ClassDB::bind_method(D_METHOD("get_relative"), &InputEventScreenDrag::get_relative);
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::INT, "index"), "set_index", "get_index");
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::VECTOR2, "position"), "set_position",
                          "get_position");
    ClassDB::add_property("InputEventScreenDrag", PropertyInfo(Variant::VECTOR2, "relative"), "set_relative",
                          "get_relative");
}

namespace internal {

std::vector<void (*)()>& engine_class_registrars() {
    static std::vector<void (*)()>* hooks = new std::vector<void (*)()>();
    return *hooks;
}

void register_engine_classes() {
    static bool done = false;
    if (done) return;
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
    for (auto& hook : engine_class_registrars()) hook();
}

} // namespace internal

} // namespace godot
