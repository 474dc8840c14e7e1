#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

namespace godot {

void Timer::set_wait_time(double p_time_sec) {
    ERR_FAIL_COND_MSG(p_time_sec <= 0, "Time should be greater than zero.");
    wait_time = p_time_sec;
}

void Timer::start(double p_time_sec) {
    ERR_FAIL_COND_MSG(!is_inside_tree(), "Unable to start the timer because it's not inside the scene tree. Either "
                                         "add it or set autostart to true.");
    if (p_time_sec > 0) {
        set_wait_time(p_time_sec);
    }
    time_left = wait_time;
    running = true;
}

void Timer::stop() {
    time_left = -1;
    running = false;
    autostart = false;
}

void Timer::_internal_enter_tree() {
    if (autostart && !internal::runtime().editor_hint.load()) {
        start();
        autostart = false;
    }
}

void Timer::_internal_process(double p_delta) {
    if (process_callback == TIMER_PROCESS_IDLE) {
        tick(p_delta);
    }
}

void Timer::_internal_physics_process(double p_delta) {
    if (process_callback == TIMER_PROCESS_PHYSICS) {
        tick(p_delta);
    }
}

// As the engine's: a repeating timer that a long frame left behind stays
// running with a negative time left, fires once a frame and catches up.
void Timer::tick(double p_delta) {
    if (paused || !running) {
        return;
    }
    time_left -= p_delta;
    if (time_left < 0) {
        if (!one_shot) {
            time_left += wait_time;
        } else {
            stop();
        }
        emit_signal("timeout");
    }
}

void Timer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_wait_time", "time_sec"), &Timer::set_wait_time);
    ClassDB::bind_method(D_METHOD("get_wait_time"), &Timer::get_wait_time);
    ClassDB::bind_method(D_METHOD("set_one_shot", "enable"), &Timer::set_one_shot);
    ClassDB::bind_method(D_METHOD("is_one_shot"), &Timer::is_one_shot);
    ClassDB::bind_method(D_METHOD("set_autostart", "enable"), &Timer::set_autostart);
    ClassDB::bind_method(D_METHOD("has_autostart"), &Timer::has_autostart);
    ClassDB::bind_method(D_METHOD("set_paused", "paused"), &Timer::set_paused);
    ClassDB::bind_method(D_METHOD("is_paused"), &Timer::is_paused);
    ClassDB::bind_method(D_METHOD("set_timer_process_callback", "callback"), &Timer::set_timer_process_callback);
    ClassDB::bind_method(D_METHOD("get_timer_process_callback"), &Timer::get_timer_process_callback);
    ClassDB::bind_method(D_METHOD("start", "time_sec"), &Timer::start, -1);
    ClassDB::bind_method(D_METHOD("stop"), &Timer::stop);
    ClassDB::bind_method(D_METHOD("is_stopped"), &Timer::is_stopped);
    ClassDB::bind_method(D_METHOD("get_time_left"), &Timer::get_time_left);
    ClassDB::add_property("Timer", PropertyInfo(Variant::INT, "process_callback"), "set_timer_process_callback",
                          "get_timer_process_callback");
    ClassDB::add_property("Timer", PropertyInfo(Variant::FLOAT, "wait_time"), "set_wait_time", "get_wait_time");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "one_shot"), "set_one_shot", "is_one_shot");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "autostart"), "set_autostart", "has_autostart");
    ClassDB::add_property("Timer", PropertyInfo(Variant::BOOL, "paused"), "set_paused", "is_paused");
    ClassDB::add_signal("Timer", MethodInfo("timeout"));
}

} // namespace godot
