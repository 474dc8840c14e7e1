#pragma once

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/ref.hpp>

// A line edit that reports whether the user is typing in it, as
// "signal_is_focus_typing" (is_focused): true when it gains the focus or a
// touch lands on it, false when it loses the focus or a touch lands anywhere
// else (which also takes its focus away, as on a touch screen nothing else
// would). Main thread only.
class FocusLineEdit : public godot::LineEdit {
    GDCLASS(FocusLineEdit, godot::LineEdit)

public:
    void _ready() override;
    void _input(const godot::Ref<godot::InputEvent>& event) override;

    void on_focus_entered();
    void on_focus_exited();

protected:
    static void _bind_methods();
};
