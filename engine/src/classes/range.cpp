#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <algorithm>
#include <cmath>

namespace godot {

bool Range::assign_value(double p_value) {
    if (!std::isfinite(p_value)) {
        return false;
    }
    if (step > 0.0) {
        p_value = std::round((p_value - min_value) / step) * step + min_value;
    }
    p_value = std::max(std::min(p_value, max_value - page), min_value);
    if (p_value == value) {
        return false;
    }
    value = p_value;
    return true;
}

void Range::set_value(double p_value) {
    if (assign_value(p_value)) {
        _value_changed(value);
        emit_signal("value_changed", value);
    }
}

void Range::set_value_no_signal(double p_value) { assign_value(p_value); }

// A new bound re-applies the current value (which may move it, with "value_changed"), then "changed".
void Range::set_min(double p_min) {
    if (p_min == min_value) {
        return;
    }
    min_value = p_min;
    max_value = std::max(max_value, min_value);
    page = std::clamp(page, 0.0, max_value - min_value);
    set_value(value);
    emit_signal("changed");
}

void Range::set_max(double p_max) {
    double validated = std::max(p_max, min_value);
    if (validated == max_value) {
        return;
    }
    max_value = validated;
    page = std::clamp(page, 0.0, max_value - min_value);
    set_value(value);
    emit_signal("changed");
}

// The value keeps what it holds until it is set again.
void Range::set_step(double p_step) {
    if (p_step == step) {
        return;
    }
    step = p_step;
    emit_signal("changed");
}

void Range::set_page(double p_page) {
    const double validated = std::clamp(p_page, 0.0, max_value - min_value);
    if (validated == page) {
        return;
    }
    page = validated;
    set_value(value);
    emit_signal("changed");
}

void Range::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_min", "minimum"), &Range::set_min);
    ClassDB::bind_method(D_METHOD("get_min"), &Range::get_min);
    ClassDB::bind_method(D_METHOD("set_max", "maximum"), &Range::set_max);
    ClassDB::bind_method(D_METHOD("get_max"), &Range::get_max);
    ClassDB::bind_method(D_METHOD("set_step", "step"), &Range::set_step);
    ClassDB::bind_method(D_METHOD("get_step"), &Range::get_step);
    ClassDB::bind_method(D_METHOD("set_value", "value"), &Range::set_value);
    ClassDB::bind_method(D_METHOD("set_value_no_signal", "value"), &Range::set_value_no_signal);
    ClassDB::bind_method(D_METHOD("get_value"), &Range::get_value);
    ClassDB::bind_method(D_METHOD("set_page", "pagesize"), &Range::set_page);
    ClassDB::bind_method(D_METHOD("get_page"), &Range::get_page);
    // Bounds before the value, so a scene's value is clamped to its own bounds.
    ClassDB::add_property("Range", PropertyInfo(Variant::FLOAT, "min_value"), "set_min", "get_min");
    ClassDB::add_property("Range", PropertyInfo(Variant::FLOAT, "max_value"), "set_max", "get_max");
    ClassDB::add_property("Range", PropertyInfo(Variant::FLOAT, "step"), "set_step", "get_step");
    ClassDB::add_property("Range", PropertyInfo(Variant::FLOAT, "page"), "set_page", "get_page");
    ClassDB::add_property("Range", PropertyInfo(Variant::FLOAT, "value"), "set_value", "get_value");
    ClassDB::add_signal("Range", MethodInfo("value_changed", PropertyInfo(Variant::FLOAT, "value")));
    ClassDB::add_signal("Range", MethodInfo("changed"));
}

} // namespace godot
