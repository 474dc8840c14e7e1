/*
 * Turns control signals into readable strings for comparison in tests. The class is registered
 * with ClassDB so that its handler methods can be bound by name. listen connects each requested
 * signal to the method "on_" plus that signal's name. Each handler formats its arguments into one
 * entry and hands it to note, which adds the prefix and appends to either the recorder's own log
 * or a shared vector. The ControlSignalTest fixture registers the class before it creates a fresh
 * recorder for each test, and frees the recorder afterwards. Because of that order, the handlers
 * can be reached by name whenever listen connects them.
 */
#pragma once

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Records the signals of the controls as "value_changed:12.5", "changed", "toggled:true", "pressed",
// "text_changed:ab", "item_selected:2", "focus_entered", "resized",
// "minimum_size_changed", "sort_children"... With a prefix, each entry starts with it
// ("Name:pressed"), and several recorders can write to one shared log.
class ControlSignalRecorder : public godot::Node {
    GDCLASS(ControlSignalRecorder, godot::Node)

public:
    // The static flag ensures registration happens only once per process, on the first SetUp,
    // however many tests build recorders.
    static void register_once() {
        static bool registered = false;
        if (!registered) {
            godot::ClassDB::register_class<ControlSignalRecorder>();
            registered = true;
        }
    }

    // Connects every signal of p_source named in p_signals to its handler here.
    void listen(godot::Object* p_source, const std::vector<const char*>& p_signals) {
        // The handler name is derived from the signal name, for example "toggled" becomes
        // "on_toggled". Every name in p_signals must therefore match a method bound in
        // _bind_methods, with a parameter list that fits the signal's arguments.
        for (const char* name : p_signals) {
            std::string handler = std::string("on_") + name;
            p_source->connect(name, godot::Callable(this, handler.c_str()));
        }
    }

    // The default stream formatting prints 12.5 as "12.5" and 3.0 as "3".
    void on_value_changed(double p_value) {
        std::ostringstream text;
        text << "value_changed:" << p_value;
        note(text.str());
    }
    void on_changed() { note("changed"); }
    void on_toggled(bool p_on) { note(p_on ? "toggled:true" : "toggled:false"); }
    void on_pressed() { note("pressed"); }
    void on_button_down() { note("button_down"); }
    void on_button_up() { note("button_up"); }
    void on_focus_entered() { note("focus_entered"); }
    void on_focus_exited() { note("focus_exited"); }
    // The entry carries only the event's class name, for example
    // "gui_input:InputEventMouseButton", and not its fields.
    void on_gui_input(const godot::Ref<godot::InputEvent>& p_event) {
        note(std::string("gui_input:") + godot::String(p_event->get_class()).utf8().get_data());
    }
    void on_text_changed(const godot::String& p_text) { note("text_changed:" + utf8(p_text)); }
    void on_text_submitted(const godot::String& p_text) { note("text_submitted:" + utf8(p_text)); }
    void on_text_change_rejected(const godot::String& p_text) { note("text_change_rejected:" + utf8(p_text)); }
    void on_item_selected(int64_t p_index) { note("item_selected:" + std::to_string(p_index)); }
    void on_multi_selected(int64_t p_index, bool p_selected) {
        note("multi_selected:" + std::to_string(p_index) + (p_selected ? ":true" : ":false"));
    }
    // The position argument is ignored. A left-button click on row 1 is logged as
    // "item_clicked:1:1", because the left mouse button's index is 1.
    void on_item_clicked(int64_t p_index, const godot::Vector2&, int64_t p_button) {
        note("item_clicked:" + std::to_string(p_index) + ":" + std::to_string(p_button));
    }
    // As with item_clicked, only the mouse button index is kept.
    void on_empty_clicked(const godot::Vector2&, int64_t p_button) {
        note("empty_clicked:" + std::to_string(p_button));
    }
    void on_id_pressed(int64_t p_id) { note("id_pressed:" + std::to_string(p_id)); }
    void on_index_pressed(int64_t p_index) { note("index_pressed:" + std::to_string(p_index)); }
    void on_popup_hide() { note("popup_hide"); }
    void on_resized() { note("resized"); }
    void on_minimum_size_changed() { note("minimum_size_changed"); }
    void on_sort_children() { note("sort_children"); }

    // Entries in the order the signals arrived, filled only while shared is null.
    std::vector<std::string> log;
    std::vector<std::string>* shared = nullptr; // written instead of log when set
    // When this is empty, entries are stored bare. Otherwise each one reads prefix, a colon, then
    // the entry.
    std::string prefix;

protected:
    // Only the method names matter for listen. The argument names given to D_METHOD just label the
    // parameters. A handler left out of this list cannot be reached through listen.
    static void _bind_methods() {
        using R = ControlSignalRecorder;
        using godot::ClassDB;
        using godot::D_METHOD;
        ClassDB::bind_method(D_METHOD("on_value_changed", "value"), &R::on_value_changed);
        ClassDB::bind_method(D_METHOD("on_changed"), &R::on_changed);
        ClassDB::bind_method(D_METHOD("on_toggled", "toggled_on"), &R::on_toggled);
        ClassDB::bind_method(D_METHOD("on_pressed"), &R::on_pressed);
        ClassDB::bind_method(D_METHOD("on_button_down"), &R::on_button_down);
        ClassDB::bind_method(D_METHOD("on_button_up"), &R::on_button_up);
        ClassDB::bind_method(D_METHOD("on_focus_entered"), &R::on_focus_entered);
        ClassDB::bind_method(D_METHOD("on_focus_exited"), &R::on_focus_exited);
        ClassDB::bind_method(D_METHOD("on_gui_input", "event"), &R::on_gui_input);
        ClassDB::bind_method(D_METHOD("on_text_changed", "new_text"), &R::on_text_changed);
        ClassDB::bind_method(D_METHOD("on_text_submitted", "new_text"), &R::on_text_submitted);
        ClassDB::bind_method(D_METHOD("on_text_change_rejected", "rejected_substring"), &R::on_text_change_rejected);
        ClassDB::bind_method(D_METHOD("on_item_selected", "index"), &R::on_item_selected);
        ClassDB::bind_method(D_METHOD("on_multi_selected", "index", "selected"), &R::on_multi_selected);
        ClassDB::bind_method(D_METHOD("on_item_clicked", "index", "at_position", "mouse_button_index"),
                             &R::on_item_clicked);
        ClassDB::bind_method(D_METHOD("on_empty_clicked", "at_position", "mouse_button_index"), &R::on_empty_clicked);
        ClassDB::bind_method(D_METHOD("on_id_pressed", "id"), &R::on_id_pressed);
        ClassDB::bind_method(D_METHOD("on_index_pressed", "index"), &R::on_index_pressed);
        ClassDB::bind_method(D_METHOD("on_popup_hide"), &R::on_popup_hide);
        ClassDB::bind_method(D_METHOD("on_resized"), &R::on_resized);
        ClassDB::bind_method(D_METHOD("on_minimum_size_changed"), &R::on_minimum_size_changed);
        ClassDB::bind_method(D_METHOD("on_sort_children"), &R::on_sort_children);
    }

private:
    static std::string utf8(const godot::String& p_text) { return p_text.utf8().get_data(); }
    // For example, prefix "Play" and entry "pressed" give "Play:pressed". The entry goes to
    // *shared when that pointer is set, and to log otherwise.
    void note(const std::string& p_entry) {
        (shared != nullptr ? *shared : log).push_back(prefix.empty() ? p_entry : prefix + ":" + p_entry);
    }
};

// A recorder made for each test and freed after it.
class ControlSignalTest : public ::testing::Test {
protected:
    // Registration must come before memnew and before any listen call. A new recorder per test
    // means log starts empty.
    void SetUp() override {
        ControlSignalRecorder::register_once();
        recorder = memnew(ControlSignalRecorder);
    }
    // The recorder is never added to the tree, so it is deleted here directly.
    void TearDown() override { memdelete(recorder); }

    ControlSignalRecorder* recorder = nullptr;
};
