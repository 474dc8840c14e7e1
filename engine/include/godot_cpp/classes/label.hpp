#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

class Label : public Control {
    GODOT_STANDIN_ENGINE_CLASS(Label, Control)

public:
    void set_text(const String& p_text) { text = p_text; }
    String get_text() const { return text; }

protected:
    static void _bind_methods();

private:
    String text;
};

} // namespace godot
