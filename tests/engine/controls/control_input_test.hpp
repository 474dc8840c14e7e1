#pragma once
// Controls placed under the root and driven by injected input, one frame per step.

#include "control_signal_recorder.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <vector>

class ControlInputTest : public ControlSignalTest {
public:
    void TearDown() override {
        for (godot::Node* n : placed) {
            memdelete(n);
        }
        placed.clear();
        headless::step(1.0 / 60.0);
        headless::clear_engine_messages();
        ControlSignalTest::TearDown();
    }

    // An engine control of p_class at p_position with p_size, under the root.
    template <typename T = godot::Control>
    T* place(const char* p_class, const godot::Vector2& p_position, const godot::Vector2& p_size) {
        auto* control = godot::Object::cast_to<T>(headless::instantiate(p_class));
        control->set_position(p_position);
        control->set_size(p_size);
        headless::root()->add_child(control);
        placed.push_back(control);
        return control;
    }

    static void frame() { headless::step(1.0 / 60.0); }

    std::vector<godot::Node*> placed;
};
