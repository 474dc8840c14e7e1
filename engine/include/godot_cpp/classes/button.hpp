#pragma once

#include <godot_cpp/classes/base_button.hpp>

namespace godot {

class Button : public BaseButton {
    GODOT_STANDIN_ENGINE_CLASS(Button, BaseButton)

public:
    void set_text(const String& p_text);
    String get_text() const { return text; }

protected:
    static void _bind_methods();

private:
    // ---- layout
    Vector2 engine_minimum_size() const override;

    String text;
};

} // namespace godot
