#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Records the signals of controls as "value_changed:12.5", "changed", "toggled:true", "pressed", "resized",
// "minimum_size_changed", "sort_children".
class ControlSignalRecorder : public godot::Node {
    GDCLASS(ControlSignalRecorder, godot::Node)

public:
    static void register_once() {
        static bool registered = false;
        if (!registered) {
            godot::ClassDB::register_class<ControlSignalRecorder>();
            registered = true;
        }
    }

    // Connects every signal of p_source named in p_signals to its handler here.
    void listen(godot::Object* p_source, const std::vector<const char*>& p_signals) {
        for (const char* name : p_signals) {
            std::string handler = std::string("on_") + name;
            p_source->connect(name, godot::Callable(this, handler.c_str()));
        }
    }

    void on_value_changed(double p_value) {
        std::ostringstream text;
        text << "value_changed:" << p_value;
        log.push_back(text.str());
    }
    void on_changed() { log.push_back("changed"); }
    void on_toggled(bool p_on) { log.push_back(p_on ? "toggled:true" : "toggled:false"); }
    void on_pressed() { log.push_back("pressed"); }
    void on_resized() { log.push_back("resized"); }
    void on_minimum_size_changed() { log.push_back("minimum_size_changed"); }
    void on_sort_children() { log.push_back("sort_children"); }

    std::vector<std::string> log;

protected:
    static void _bind_methods() {
        godot::ClassDB::bind_method(godot::D_METHOD("on_value_changed", "value"),
                                    &ControlSignalRecorder::on_value_changed);
        godot::ClassDB::bind_method(godot::D_METHOD("on_changed"), &ControlSignalRecorder::on_changed);
        godot::ClassDB::bind_method(godot::D_METHOD("on_toggled", "toggled_on"), &ControlSignalRecorder::on_toggled);
        godot::ClassDB::bind_method(godot::D_METHOD("on_pressed"), &ControlSignalRecorder::on_pressed);
        godot::ClassDB::bind_method(godot::D_METHOD("on_resized"), &ControlSignalRecorder::on_resized);
        godot::ClassDB::bind_method(godot::D_METHOD("on_minimum_size_changed"),
                                    &ControlSignalRecorder::on_minimum_size_changed);
        godot::ClassDB::bind_method(godot::D_METHOD("on_sort_children"), &ControlSignalRecorder::on_sort_children);
    }
};

// A recorder made for each test and freed after it.
class ControlSignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlSignalRecorder::register_once();
        recorder = memnew(ControlSignalRecorder);
    }
    void TearDown() override { memdelete(recorder); }

    ControlSignalRecorder* recorder = nullptr;
};
