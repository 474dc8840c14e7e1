#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/global_constants.hpp>

namespace godot {

// Text on one or more lines (no wrapping); its minimum size is the text's size in the theme's font size.
class Label : public Control {
    GODOT_STANDIN_ENGINE_CLASS(Label, Control)

public:
    Label();

    enum AutowrapMode {
        AUTOWRAP_OFF = 0,
        AUTOWRAP_ARBITRARY = 1,
        AUTOWRAP_WORD = 2,
        AUTOWRAP_WORD_SMART = 3,
    };

    void set_text(const String& p_text);
    String get_text() const { return text; }
    void set_horizontal_alignment(HorizontalAlignment p_alignment) { horizontal_alignment = p_alignment; }
    HorizontalAlignment get_horizontal_alignment() const { return horizontal_alignment; }
    void set_vertical_alignment(VerticalAlignment p_alignment) { vertical_alignment = p_alignment; }
    VerticalAlignment get_vertical_alignment() const { return vertical_alignment; }
    // Kept only: the headless engine never wraps, so the minimum size is always the unwrapped text's.
    void set_autowrap_mode(AutowrapMode p_mode) { autowrap_mode = p_mode; }
    AutowrapMode get_autowrap_mode() const { return autowrap_mode; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;

    String text;
    HorizontalAlignment horizontal_alignment = HORIZONTAL_ALIGNMENT_LEFT;
    VerticalAlignment vertical_alignment = VERTICAL_ALIGNMENT_TOP;
    AutowrapMode autowrap_mode = AUTOWRAP_OFF;
};

} // namespace godot
