#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class Timer : public Node {
    GODOT_STANDIN_ENGINE_CLASS(Timer, Node)

public:
    enum TimerProcessCallback {
        TIMER_PROCESS_PHYSICS = 0,
        TIMER_PROCESS_IDLE = 1,
    };

    void set_wait_time(double p_time_sec);
    double get_wait_time() const { return wait_time; }
    void set_one_shot(bool p_enable) { one_shot = p_enable; }
    bool is_one_shot() const { return one_shot; }
    void set_autostart(bool p_enable) { autostart = p_enable; }
    bool has_autostart() const { return autostart; }
    void set_paused(bool p_paused) { paused = p_paused; }
    bool is_paused() const { return paused; }
    void set_timer_process_callback(TimerProcessCallback p_callback) { process_callback = p_callback; }
    TimerProcessCallback get_timer_process_callback() const { return process_callback; }
    void start(double p_time_sec = -1);
    void stop();
    bool is_stopped() const { return time_left <= 0; }
    double get_time_left() const { return time_left > 0 ? time_left : 0; }

protected:
    static void _bind_methods();
    void _internal_enter_tree() override;
    void _internal_process(double p_delta) override;
    void _internal_physics_process(double p_delta) override;

private:
    void tick(double p_delta);

    double wait_time = 1.0;
    double time_left = -1;
    bool running = false; // started and not stopped since, whatever time_left says
    bool one_shot = false;
    bool autostart = false;
    bool paused = false;
    TimerProcessCallback process_callback = TIMER_PROCESS_IDLE;
};

} // namespace godot
