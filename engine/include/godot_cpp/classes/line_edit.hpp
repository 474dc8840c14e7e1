#pragma once

#include <godot_cpp/classes/control.hpp>

namespace godot {

// One line of editable text. Code sets the text quietly; the user's typing into
// the focused edit inserts at the caret and emits "text_changed", Enter emits
// "text_submitted", and characters beyond max_length are refused with
// "text_change_rejected".
class LineEdit : public Control {
    GODOT_STANDIN_ENGINE_CLASS(LineEdit, Control)

public:
    LineEdit();

    void set_text(const String& p_text);
    String get_text() const { return text; }
    void clear();
    void set_placeholder(const String& p_text) { placeholder = p_text; }
    String get_placeholder() const { return placeholder; }
    void set_editable(bool p_editable);
    bool is_editable() const { return editable; }
    void set_max_length(int32_t p_max_length);
    int32_t get_max_length() const { return max_length; }
    void set_secret(bool p_secret) { secret = p_secret; }
    bool is_secret() const { return secret; }
    void set_secret_character(const String& p_character) { secret_character = p_character; }
    String get_secret_character() const { return secret_character; }
    void set_caret_column(int32_t p_column);
    int32_t get_caret_column() const { return caret_column; }
    void set_select_all_on_focus(bool p_enabled) { select_all_on_focus = p_enabled; }
    bool is_select_all_on_focus() const { return select_all_on_focus; }
    void select(int32_t p_from = 0, int32_t p_to = -1);
    void select_all();
    void deselect();
    bool has_selection() const { return selection_from != selection_to; }
    String get_selected_text();
    int32_t get_selection_from_column() const { return selection_from; }
    int32_t get_selection_to_column() const { return selection_to; }

protected:
    static void _bind_methods();
    void _internal_gui_input(const Ref<InputEvent>& p_event) override;
    void _internal_focus_entered(bool p_by_click) override;

private:
    // The user's edits; each emits "text_changed" when the text changed.
    void type(const String& p_text);
    bool erase_selection();
    void erase(int32_t p_from, int32_t p_to);

    String text;
    String placeholder;
    String secret_character = String::chr(U'\u2022');
    int32_t max_length = 0; // 0: no limit
    int32_t caret_column = 0;
    int32_t selection_from = 0;
    int32_t selection_to = 0;
    bool editable = true;
    bool secret = false;
    bool select_all_on_focus = false;
};

} // namespace godot
