#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

// A number between a minimum and a maximum, snapped to a step.
class Range : public Control {
    GODOT_STANDIN_ENGINE_CLASS(Range, Control)

public:
    void set_min(double p_min);
    double get_min() const { return min_value; }
    void set_max(double p_max);
    double get_max() const { return max_value; }
    void set_step(double p_step);
    double get_step() const { return step; }
    void set_value(double p_value);
    void set_value_no_signal(double p_value);
    double get_value() const { return value; }
    // The part of the range shown at once (a scroll bar's view); the value stays at most max - page.
    void set_page(double p_page);
    double get_page() const { return page; }

    // Called when the value changes, before "value_changed".
    virtual void _value_changed(double) {}

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        Control::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _value_changed)
    }

private:
    // Snaps p_value to the step and clamps it into [min, max]; false when the value stays as it was.
    bool assign_value(double p_value);

    double min_value = 0.0;
    double max_value = 100.0;
    double step = 0.01;
    double value = 0.0;
    double page = 0.0;
};

} // namespace godot
