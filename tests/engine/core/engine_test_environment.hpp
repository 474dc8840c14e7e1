#pragma once

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/runtime.hpp>

#include <string>
#include <vector>

// Every callback a RecorderNode receives, as "<name>:<callback>" in order.
std::vector<std::string>& callback_log();

// A node that records its engine callbacks and offers bound methods and a
// signal for the connection tests.
class RecorderNode : public godot::Node {
    GDCLASS(RecorderNode, godot::Node)

public:
    void _enter_tree() override { record("enter"); }
    void _exit_tree() override { record("exit"); }
    void _ready() override { record("ready"); }
    void _process(double) override { record("process"); }
    void _physics_process(double) override { record("physics"); }
    void _input(const godot::Ref<godot::InputEvent>&) override { record("input"); }

    void on_id(int64_t p_id) { received.push_back("id:" + std::to_string(p_id)); }
    void on_id_and_text(int64_t p_id, const godot::String& p_text) {
        received.push_back("id:" + std::to_string(p_id) + ",text:" + p_text.utf8().get_data());
    }
    void on_nothing() { received.push_back("nothing"); }
    void on_node(godot::Node* p_node) {
        received.push_back(std::string("node:") +
                           (p_node ? godot::String(p_node->get_name()).utf8().get_data() : "null"));
    }
    int64_t twice(int64_t p_value) const { return p_value * 2; }
    void note(const godot::String& p_what) { record(p_what.utf8().get_data()); }
    void note_timer() { record("timer"); }
    void note_freed() { record("freed"); }
    void set_speed(double p_speed) { speed = p_speed; }
    double get_speed() const { return speed; }

    std::vector<std::string> received;
    double speed = 1.0;

protected:
    static void _bind_methods();

private:
    void record(const char* p_what) {
        callback_log().push_back(std::string(godot::String(get_name()).utf8().get_data()) + ":" + p_what);
    }
};

// A node that only counts its _process calls (processing on by override).
class PlainNode : public godot::Node {
    GDCLASS(PlainNode, godot::Node)

protected:
    static void _bind_methods() {}
};

// Names a node.
template <typename T = RecorderNode>
T* make_node(const char* p_name) {
    T* n = memnew(T);
    n->set_name(p_name);
    return n;
}

// Texts of the engine errors reported since the last clear.
std::vector<std::string> engine_errors();
