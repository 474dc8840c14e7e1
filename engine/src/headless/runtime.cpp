#include <headless/runtime.hpp>

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"
#include "input_state.hpp"
#include "node_access.hpp"
#include "physics/input_picking.hpp"
#include "physics/physics_world.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace godot::internal {

RuntimeState& runtime() {
    static RuntimeState* state = new RuntimeState();
    return *state;
}

} // namespace godot::internal

namespace headless {

using namespace godot;
using godot::internal::runtime;

namespace {

struct Messages {
    std::mutex mutex;
    std::vector<EngineMessage> list;
    bool print = true;
};

Messages& messages() {
    static Messages* m = new Messages();
    return *m;
}

struct MainLoopState {
    bool initialized = false;
    bool fixed_clock = true;
    double fps = 60.0;
    std::chrono::steady_clock::time_point last_frame;
    bool has_last_frame = false;
    std::mutex input_mutex;
    std::deque<Ref<InputEvent>> input_queue;
    // The buttons injected as held, for the masks of the events that follow; the
    // host may inject from a thread of its own, as with inject_event.
    std::atomic<int64_t> injected_mouse_mask{0};
};

MainLoopState& loop() {
    static MainLoopState* s = new MainLoopState();
    return *s;
}

// Nodes of the tree in tree order (depth first, parents before children).
void collect(Node* p_node, std::vector<ObjectID>& r_out) {
    r_out.push_back(ObjectID(p_node->get_instance_id()));
    for (Node* c : godot::internal::NodeAccess::children(p_node)) {
        collect(c, r_out);
    }
}

std::vector<ObjectID> tree_order() {
    std::vector<ObjectID> out;
    if (SceneTree* t = runtime().tree) {
        collect(t->get_root(), out);
    }
    return out;
}

Node* alive(ObjectID p_id) { return Object::cast_to<Node>(godot::internal::object_db_get(p_id)); }

// The touch and mouse events the project's settings derive from p_event, given
// to the pipeline before it, as the engine's Input does.
std::vector<Ref<InputEvent>> emulated_events(const Ref<InputEvent>& p_event) {
    std::vector<Ref<InputEvent>> out;
    const godot::internal::InputState& input = godot::internal::input_state();
    if (p_event->get_device() == InputEvent::DEVICE_ID_EMULATION) {
        return out;
    }
    if (input.emulate_touch_from_mouse) {
        if (auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
            button != nullptr && button->get_button_index() == MOUSE_BUTTON_LEFT) {
            Ref<InputEventScreenTouch> touch;
            touch.instantiate();
            touch->set_device(InputEvent::DEVICE_ID_EMULATION);
            touch->set_index(0);
            touch->set_position(button->get_position());
            touch->set_pressed(button->is_pressed());
            touch->set_canceled(button->is_canceled());
            out.push_back(touch);
        }
        if (auto* motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr());
            motion != nullptr && motion->get_button_mask().has_flag(MOUSE_BUTTON_MASK_LEFT)) {
            Ref<InputEventScreenDrag> drag;
            drag.instantiate();
            drag->set_device(InputEvent::DEVICE_ID_EMULATION);
            drag->set_index(0);
            drag->set_position(motion->get_position());
            drag->set_relative(motion->get_relative());
            drag->set_screen_relative(motion->get_screen_relative());
            drag->set_velocity(motion->get_velocity());
            drag->set_screen_velocity(motion->get_screen_velocity());
            out.push_back(drag);
        }
    }
    if (input.emulate_mouse_from_touch) {
        if (auto* touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr());
            touch != nullptr && touch->get_index() == 0) {
            Ref<InputEventMouseButton> button;
            button.instantiate();
            button->set_device(InputEvent::DEVICE_ID_EMULATION);
            button->set_button_index(MOUSE_BUTTON_LEFT);
            button->set_position(touch->get_position());
            button->set_global_position(touch->get_position());
            button->set_pressed(touch->is_pressed());
            button->set_canceled(touch->is_canceled());
            button->set_button_mask(touch->is_pressed() ? int64_t(MOUSE_BUTTON_MASK_LEFT) : int64_t(0));
            out.push_back(button);
        }
        if (auto* drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr());
            drag != nullptr && drag->get_index() == 0) {
            Ref<InputEventMouseMotion> motion;
            motion.instantiate();
            motion->set_device(InputEvent::DEVICE_ID_EMULATION);
            motion->set_position(drag->get_position());
            motion->set_global_position(drag->get_position());
            motion->set_relative(drag->get_relative());
            motion->set_screen_relative(drag->get_screen_relative());
            motion->set_velocity(drag->get_velocity());
            motion->set_screen_velocity(drag->get_screen_velocity());
            motion->set_button_mask(MOUSE_BUTTON_MASK_LEFT);
            out.push_back(motion);
        }
    }
    return out;
}

// Offers p_event to the nodes processing p_enabled callbacks, the last in tree order first,
// until one marks the input handled.
template <typename Enabled, typename Call>
void offer(const std::vector<ObjectID>& p_order, Viewport* p_viewport, Enabled p_enabled, Call p_call) {
    for (auto it = p_order.rbegin(); it != p_order.rend() && !p_viewport->is_input_handled(); ++it) {
        Node* n = alive(*it);
        if (n != nullptr && n->is_inside_tree() && p_enabled(n)) {
            p_call(n);
        }
    }
}

bool is_pointer_event(const InputEvent* p_event) {
    return Object::cast_to<InputEventMouse>(p_event) != nullptr ||
           Object::cast_to<InputEventScreenTouch>(p_event) != nullptr ||
           Object::cast_to<InputEventScreenDrag>(p_event) != nullptr;
}

// One event through the pipeline: the shown popups, _input, the controls, the
// shortcut and unhandled callbacks, then picking for what nothing handled.
void dispatch_one(const Ref<InputEvent>& p_event) {
    godot::internal::input_apply_event(p_event);
    SceneTree* t = runtime().tree;
    if (t == nullptr) {
        return;
    }
    Viewport* viewport = t->get_root();
    godot::internal::ViewportAccess::reset_input_handled(viewport);
    if (const auto* mouse = Object::cast_to<InputEventMouse>(p_event.ptr())) {
        godot::internal::ViewportAccess::set_mouse_position(viewport, mouse->get_position());
    }
    if (godot::internal::gui_popup_input(viewport, p_event)) {
        return;
    }
    // The engine offers input to the last node first.
    std::vector<ObjectID> order = tree_order();
    offer(order, viewport, [](Node* n) { return n->is_processing_input(); }, [&](Node* n) { n->_input(p_event); });
    if (!viewport->is_input_handled()) {
        godot::internal::gui_input_event(viewport, p_event);
    }
    const bool key = Object::cast_to<InputEventKey>(p_event.ptr()) != nullptr;
    if (key) {
        offer(
            order, viewport, [](Node* n) { return n->is_processing_shortcut_input(); },
            [&](Node* n) { n->_shortcut_input(p_event); });
        offer(
            order, viewport, [](Node* n) { return n->is_processing_unhandled_key_input(); },
            [&](Node* n) { n->_unhandled_key_input(p_event); });
    }
    offer(
        order, viewport, [](Node* n) { return n->is_processing_unhandled_input(); },
        [&](Node* n) { n->_unhandled_input(p_event); });
    // What nothing handled goes to the objects under it in the next physics frame.
    if (!viewport->is_input_handled() && is_pointer_event(p_event.ptr())) {
        godot::internal::queue_input_pick(p_event);
    }
}

void run_physics_step() {
    auto& r = runtime();
    r.physics_frames++;
    r.phase = godot::internal::FramePhase::PHYSICS;
    // The physics world steps first; its signals and the bodies' new places are
    // seen by the nodes' _physics_process.
    const double delta = r.physics_step();
    godot::internal::process_input_picking(r.tree);
    if (r.tree) {
        godot::internal::PhysicsWorld::step_tree(r.tree, delta);
    }
    for (ObjectID id : tree_order()) {
        Node* n = alive(id);
        if (n == nullptr || !n->is_inside_tree()) {
            continue;
        }
        godot::internal::NodeAccess::internal_physics_process(n, delta);
        n = alive(id);
        if (n != nullptr && n->is_inside_tree() && n->is_physics_processing()) {
            n->_physics_process(delta);
        }
    }
    if (r.tree) {
        r.tree->emit_signal("physics_frame");
    }
}

void free_queued() {
    SceneTree* t = runtime().tree;
    if (t == nullptr) {
        return;
    }
    while (godot::internal::SceneTreeAccess::has_queued_deletes(t)) {
        std::vector<ObjectID> queue = godot::internal::SceneTreeAccess::take_delete_queue(t);
        for (ObjectID id : queue) {
            if (Object* o = godot::internal::object_db_get(id)) {
                memdelete(o);
            }
        }
    }
}

} // namespace

// ---- life cycle ----------------------------------------------------------------

void initialize() {
    auto& l = loop();
    if (l.initialized) {
        return;
    }
    godot::internal::register_engine_classes();
    godot::internal::create_singletons();
    auto& r = runtime();
    r.main_thread = std::this_thread::get_id();
    r.tree = memnew(SceneTree);
    l.initialized = true;
    l.has_last_frame = false;
    Window* root = r.tree->get_root();
    godot::internal::NodeAccess::propagate_enter_tree(root, r.tree);
    godot::internal::NodeAccess::propagate_ready(root);
}

void shutdown() {
    auto& l = loop();
    if (!l.initialized) {
        return;
    }
    auto& r = runtime();
    godot::internal::flush_deferred_calls();
    free_queued();
    memdelete(r.tree);
    r.tree = nullptr;
    godot::internal::flush_deferred_calls();
    godot::internal::destroy_singletons();
    {
        std::lock_guard<std::mutex> lock(l.input_mutex);
        l.input_queue.clear();
    }
    loop().injected_mouse_mask = 0;
    // The next start has the engine's pointer settings until its project says otherwise.
    set_pointer_emulation(false, true);
    r.process_frames = 0;
    r.physics_frames = 0;
    r.frames_drawn = 0;
    r.physics_accumulator = 0;
    godot::internal::clear_input_picks();
    godot::internal::gui_clear();
    // The next start has the engine's defaults until its project says otherwise.
    r.physics_ticks_per_second = 60;
    r.max_physics_steps_per_frame = 8;
    godot::internal::PhysicsWorld::set_default_gravity(Vector3(0, -9.8f, 0));
    l.initialized = false;
}

bool is_initialized() { return loop().initialized; }
SceneTree* tree() { return runtime().tree; }
Window* root() { return runtime().tree ? runtime().tree->get_root() : nullptr; }

// ---- clock and main loop --------------------------------------------------------

void use_fixed_clock(double p_fps) {
    loop().fixed_clock = true;
    loop().fps = p_fps;
}

void use_real_clock(double p_fps) {
    loop().fixed_clock = false;
    loop().fps = p_fps;
    loop().has_last_frame = false;
}

bool is_fixed_clock() { return loop().fixed_clock; }

void step() {
    auto& l = loop();
    double delta = 1.0 / l.fps;
    if (!l.fixed_clock) {
        auto now = std::chrono::steady_clock::now();
        if (l.has_last_frame) {
            auto target = l.last_frame + std::chrono::duration<double>(1.0 / l.fps);
            if (now < target) {
                std::this_thread::sleep_until(target);
                now = std::chrono::steady_clock::now();
            }
            delta = std::chrono::duration<double>(now - l.last_frame).count();
        }
        l.last_frame = now;
        l.has_last_frame = true;
    }
    step(delta);
}

void step(double p_delta) {
    initialize();
    auto& r = runtime();
    auto& l = loop();

    // Input.
    r.phase = godot::internal::FramePhase::INPUT;
    std::deque<Ref<InputEvent>> events;
    {
        std::lock_guard<std::mutex> lock(l.input_mutex);
        events.swap(l.input_queue);
    }
    for (const auto& e : events) {
        godot::internal::dispatch_input_event(e);
    }

    // Fixed-rate physics: the frame's time in steps of the physics rate, as many
    // as fit (at most max_physics_steps_per_frame); the rest waits for the next frame.
    r.physics_accumulator += p_delta;
    int steps = 0;
    const double physics_step = r.physics_step();
    while (r.physics_accumulator + 1e-9 >= physics_step && steps < r.max_physics_steps_per_frame) {
        r.physics_accumulator -= physics_step;
        run_physics_step();
        ++steps;
    }
    if (steps == r.max_physics_steps_per_frame) {
        r.physics_accumulator = 0;
    }

    // Process.
    r.process_frames++;
    r.last_process_delta = p_delta;
    r.phase = godot::internal::FramePhase::PROCESS;
    std::vector<ObjectID> order = tree_order();
    for (ObjectID id : order) {
        Node* n = alive(id);
        if (n != nullptr && n->is_inside_tree() && n->is_processing()) {
            n->_process(p_delta);
        }
    }
    if (r.tree) {
        r.tree->emit_signal("process_frame");
    }

    // Timers and other engine-side per-frame work.
    for (ObjectID id : tree_order()) {
        Node* n = alive(id);
        if (n != nullptr && n->is_inside_tree()) {
            godot::internal::NodeAccess::internal_process(n, p_delta);
        }
    }

    // Deferred calls, the queued frees, then a pending change of scene.
    godot::internal::flush_deferred_calls();
    free_queued();
    if (r.tree) {
        godot::internal::SceneTreeAccess::flush_scene_change(r.tree);
    }

    r.frames_drawn++;
    r.fps_estimate = p_delta > 0 ? 1.0 / p_delta : 0.0;
    r.phase = godot::internal::FramePhase::IDLE;
}

void run_frames(int p_count) {
    for (int i = 0; i < p_count && !is_quit_requested(); ++i) {
        step();
    }
}

bool run_until(const std::function<bool()>& p_condition, double p_timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_timeout_seconds);
    if (p_condition()) {
        return true;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        step();
        if (p_condition()) {
            return true;
        }
        if (loop().fixed_clock) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return p_condition();
}

void flush_deferred_calls() { godot::internal::flush_deferred_calls(); }

bool is_quit_requested() {
    return runtime().tree != nullptr && godot::internal::SceneTreeAccess::is_quit_requested(runtime().tree);
}
int exit_code() { return runtime().tree ? godot::internal::SceneTreeAccess::exit_code(runtime().tree) : 0; }

// ---- environment -------------------------------------------------------------------

void set_editor_hint(bool p_editor) { runtime().editor_hint.store(p_editor); }
void set_feature_tags(const std::vector<std::string>& p_tags) { runtime().feature_tags = p_tags; }
void set_user_dir(const std::filesystem::path& p_dir) {
    // Same hand-off as set_resource_dir below.
    if (runtime().user_dir != p_dir) {
        godot::internal::forget_threaded_loads();
        runtime().user_dir = p_dir;
    }
}
std::filesystem::path user_dir() { return runtime().user_dir; }
void set_resource_dir(const std::filesystem::path& p_dir) {
    // The resource loader's worker threads read the folder without a lock (the
    // engine never moves res:// while it runs), so setting the same folder again
    // writes nothing, and a new folder waits until no load is running: fixtures
    // change it while a row's background image may still be loading. The loads
    // of the old folder that no one collected are forgotten then: a queued one
    // would read the new folder under the old request, and a failed one (its
    // file gone with the old folder) would answer THREAD_LOAD_FAILED to every
    // later request of its path, in the new folder too.
    if (runtime().resource_dir != p_dir) {
        godot::internal::forget_threaded_loads();
        runtime().resource_dir = p_dir;
    }
}
std::filesystem::path resource_dir() { return runtime().resource_dir; }
void set_cmdline_args(const std::vector<std::string>& p_args) { runtime().cmdline_args = p_args; }

void set_screen_size(const Vector2& p_size) {
    initialize();
    godot::internal::ViewportAccess::set_size(runtime().tree->get_root(), p_size);
}

void set_reported_version(uint32_t p_major, uint32_t p_minor, uint32_t p_patch) {
    runtime().version_major = p_major;
    runtime().version_minor = p_minor;
    runtime().version_patch = p_patch;
}

// ---- input ---------------------------------------------------------------------------

void inject_event(const Ref<InputEvent>& p_event) {
    std::lock_guard<std::mutex> lock(loop().input_mutex);
    loop().input_queue.push_back(p_event);
}

void press_action(const std::string& p_action, float p_strength) {
    Ref<InputEventAction> e;
    e.instantiate();
    e->set_action(StringName(String::utf8(p_action.c_str())));
    e->set_pressed(true);
    e->set_strength(p_strength);
    inject_event(e);
}

void release_action(const std::string& p_action) {
    Ref<InputEventAction> e;
    e.instantiate();
    e->set_action(StringName(String::utf8(p_action.c_str())));
    e->set_pressed(false);
    inject_event(e);
}

namespace {

int64_t mask_bit(MouseButton p_button) { return int64_t(1) << (static_cast<int64_t>(p_button) - 1); }

Ref<InputEventKey> key_event(Key p_keycode, Key p_physical_keycode, char32_t p_unicode, bool p_pressed) {
    Ref<InputEventKey> e;
    e.instantiate();
    e->set_keycode(p_keycode);
    e->set_physical_keycode(p_physical_keycode);
    e->set_unicode(p_unicode);
    e->set_pressed(p_pressed);
    return e;
}

Ref<InputEventMouseButton> mouse_button_event(const Vector2& p_position, MouseButton p_button, bool p_pressed) {
    std::atomic<int64_t>& held = loop().injected_mouse_mask;
    const int64_t bit = mask_bit(p_button);
    const int64_t mask = p_pressed ? (held.fetch_or(bit) | bit) : (held.fetch_and(~bit) & ~bit);
    Ref<InputEventMouseButton> e;
    e.instantiate();
    e->set_button_index(p_button);
    e->set_position(p_position);
    e->set_global_position(p_position);
    e->set_pressed(p_pressed);
    e->set_button_mask(mask);
    return e;
}

// The keycode the engine gives a typed character: letters as their capital, other
// printable ASCII as itself, anything else none (the character alone).
Key keycode_of(char32_t p_char) {
    if (p_char >= U'a' && p_char <= U'z') {
        return static_cast<Key>(p_char - U'a' + U'A');
    }
    if (p_char >= 32 && p_char < 127) {
        return static_cast<Key>(p_char);
    }
    return KEY_NONE;
}

} // namespace

void press_key(Key p_keycode, char32_t p_unicode, Key p_physical_keycode) {
    inject_event(key_event(p_keycode, p_physical_keycode, p_unicode, true));
}

void release_key(Key p_keycode, Key p_physical_keycode) {
    inject_event(key_event(p_keycode, p_physical_keycode, 0, false));
}

void type_text(const std::string& p_utf8) {
    String text = String::utf8(p_utf8.c_str());
    for (int64_t i = 0; i < text.length(); ++i) {
        const char32_t c = text[i];
        Ref<InputEventKey> press = key_event(keycode_of(c), KEY_NONE, c, true);
        press->set_shift_pressed(c >= U'A' && c <= U'Z');
        inject_event(press);
        inject_event(key_event(keycode_of(c), KEY_NONE, 0, false));
    }
}

void press_mouse_button(const Vector2& p_position, MouseButton p_button) {
    inject_event(mouse_button_event(p_position, p_button, true));
}

void release_mouse_button(const Vector2& p_position, MouseButton p_button) {
    inject_event(mouse_button_event(p_position, p_button, false));
}

void move_mouse(const Vector2& p_position, const Vector2& p_relative, int64_t p_button_mask) {
    Ref<InputEventMouseMotion> e;
    e.instantiate();
    e->set_position(p_position);
    e->set_global_position(p_position);
    e->set_relative(p_relative);
    e->set_screen_relative(p_relative);
    e->set_button_mask(p_button_mask >= 0 ? p_button_mask : loop().injected_mouse_mask.load());
    inject_event(e);
}

void touch_screen(int32_t p_index, const Vector2& p_position, bool p_pressed) {
    Ref<InputEventScreenTouch> e;
    e.instantiate();
    e->set_index(p_index);
    e->set_position(p_position);
    e->set_pressed(p_pressed);
    inject_event(e);
}

void drag_on_screen(int32_t p_index, const Vector2& p_position, const Vector2& p_relative, const Vector2& p_velocity) {
    Ref<InputEventScreenDrag> e;
    e.instantiate();
    e->set_index(p_index);
    e->set_position(p_position);
    e->set_relative(p_relative);
    e->set_screen_relative(p_relative);
    e->set_velocity(p_velocity);
    e->set_screen_velocity(p_velocity);
    inject_event(e);
}

void click(const Vector2& p_position) {
    press_mouse_button(p_position);
    release_mouse_button(p_position);
}

void tap(const Vector2& p_position) {
    touch_screen(0, p_position, true);
    touch_screen(0, p_position, false);
}

void set_pointer_emulation(bool p_touch_from_mouse, bool p_mouse_from_touch) {
    godot::internal::input_state().emulate_touch_from_mouse = p_touch_from_mouse;
    godot::internal::input_state().emulate_mouse_from_touch = p_mouse_from_touch;
}

// ---- engine messages ------------------------------------------------------------------

std::vector<EngineMessage> engine_messages() {
    std::lock_guard<std::mutex> lock(messages().mutex);
    return messages().list;
}

size_t engine_error_count() {
    std::lock_guard<std::mutex> lock(messages().mutex);
    size_t n = 0;
    for (const auto& m : messages().list) {
        n += m.warning ? 0 : 1;
    }
    return n;
}

void clear_engine_messages() {
    std::lock_guard<std::mutex> lock(messages().mutex);
    messages().list.clear();
}

void set_print_engine_messages(bool p_print) {
    std::lock_guard<std::mutex> lock(messages().mutex);
    messages().print = p_print;
}

namespace internal {

void record_engine_message(const char* p_function, const char* p_file, int p_line, const std::string& p_text,
                           bool p_warning) {
    std::lock_guard<std::mutex> lock(messages().mutex);
    messages().list.push_back({p_text, p_function ? p_function : "", p_file ? p_file : "", p_line, p_warning});
    if (messages().print) {
        std::fprintf(stderr, "%s: %s\n   at: %s (%s:%d)\n", p_warning ? "WARNING" : "ERROR", p_text.c_str(),
                     p_function ? p_function : "", p_file ? p_file : "", p_line);
    }
}

} // namespace internal

} // namespace headless

namespace godot::internal {

void dispatch_input_event(const Ref<InputEvent>& p_event) {
    if (p_event.is_null()) {
        return;
    }
    for (const Ref<InputEvent>& emulated : headless::emulated_events(p_event)) {
        headless::dispatch_one(emulated);
    }
    headless::dispatch_one(p_event);
}

void queue_input_event(const Ref<InputEvent>& p_event) { headless::inject_event(p_event); }

} // namespace godot::internal
