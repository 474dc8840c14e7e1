#pragma once
// Nodes and controls that write what input reaches them to one log, as
// "<name>:<callback>", and handle it when told to.

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <string>
#include <vector>

std::vector<std::string>& route_log();

inline std::string route_name(const godot::Node* p_node) { return godot::String(p_node->get_name()).utf8().get_data(); }

// Logs its input callbacks; handles the event in the one named by `handles`.
class RouteNode : public godot::Node {
    GDCLASS(RouteNode, godot::Node)

public:
    void _input(const godot::Ref<godot::InputEvent>&) override { note("input"); }
    void _shortcut_input(const godot::Ref<godot::InputEvent>&) override { note("shortcut_input"); }
    void _unhandled_key_input(const godot::Ref<godot::InputEvent>&) override { note("unhandled_key_input"); }
    void _unhandled_input(const godot::Ref<godot::InputEvent>&) override { note("unhandled_input"); }

    std::string handles;

protected:
    static void _bind_methods() {}

private:
    void note(const char* p_callback) {
        route_log().push_back(route_name(this) + ":" + p_callback);
        if (handles == p_callback) {
            get_viewport()->set_input_as_handled();
        }
    }
};

// Logs its _gui_input with the event's class; accepts the event when told to.
class RouteControl : public godot::Control {
    GDCLASS(RouteControl, godot::Control)

public:
    void _gui_input(const godot::Ref<godot::InputEvent>& p_event) override {
        route_log().push_back(route_name(this) + ":gui_input:" + godot::String(p_event->get_class()).utf8().get_data());
        if (accepts) {
            accept_event();
        }
    }

    bool accepts = false;

protected:
    static void _bind_methods() {}
};

inline void register_route_classes() {
    static bool registered = false;
    if (!registered) {
        godot::ClassDB::register_class<RouteNode>();
        godot::ClassDB::register_class<RouteControl>();
        registered = true;
    }
}
