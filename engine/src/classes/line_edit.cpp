#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>

namespace godot {

LineEdit::LineEdit() { set_focus_mode(FOCUS_ALL); }

// Quiet: no "text_changed". The caret goes to the end of the new text.
void LineEdit::set_text(const String& p_text) {
    text = max_length > 0 ? p_text.left(max_length) : p_text;
    caret_column = static_cast<int32_t>(text.length());
    deselect();
}

void LineEdit::clear() {
    const bool changed = !text.is_empty();
    set_text(String());
    if (changed) {
        emit_signal("text_changed", text);
    }
}

void LineEdit::set_editable(bool p_editable) {
    editable = p_editable;
    if (!editable) {
        deselect();
    }
}

// A shorter limit cuts the text.
void LineEdit::set_max_length(int32_t p_max_length) {
    ERR_FAIL_COND(p_max_length < 0);
    max_length = p_max_length;
    if (max_length > 0 && text.length() > max_length) {
        set_text(text);
    }
}

void LineEdit::set_caret_column(int32_t p_column) {
    caret_column = std::clamp<int32_t>(p_column, 0, static_cast<int32_t>(text.length()));
}

void LineEdit::select(int32_t p_from, int32_t p_to) {
    const int32_t length = static_cast<int32_t>(text.length());
    if (p_to < 0 || p_to > length) {
        p_to = length;
    }
    p_from = std::clamp<int32_t>(p_from, 0, length);
    if (p_from > p_to) {
        std::swap(p_from, p_to);
    }
    selection_from = p_from;
    selection_to = p_to;
}

void LineEdit::select_all() { select(0, -1); }

void LineEdit::deselect() {
    selection_from = 0;
    selection_to = 0;
}

String LineEdit::get_selected_text() { return text.substr(selection_from, selection_to - selection_from); }

void LineEdit::erase(int32_t p_from, int32_t p_to) {
    text = text.left(p_from) + text.substr(p_to);
    caret_column = p_from;
}

bool LineEdit::erase_selection() {
    if (!has_selection()) {
        return false;
    }
    erase(selection_from, selection_to);
    deselect();
    return true;
}

// Typed text replaces the selection and goes in at the caret; what the length
// limit leaves no room for is refused first.
void LineEdit::type(const String& p_text) {
    const String before = text;
    erase_selection();
    String accepted = p_text;
    if (max_length > 0) {
        const int64_t room = std::max<int64_t>(0, max_length - text.length());
        if (accepted.length() > room) {
            emit_signal("text_change_rejected", accepted.substr(room));
            accepted = accepted.left(room);
        }
    }
    text = text.left(caret_column) + accepted + text.substr(caret_column);
    caret_column += static_cast<int32_t>(accepted.length());
    if (text != before) {
        emit_signal("text_changed", text);
    }
}

void LineEdit::_internal_gui_input(const Ref<InputEvent>& p_event) {
    const auto* key = Object::cast_to<InputEventKey>(p_event.ptr());
    if (key == nullptr || !key->is_pressed()) {
        return;
    }
    const Key code = key->get_keycode() != KEY_NONE ? key->get_keycode() : key->get_physical_keycode();
    const int32_t length = static_cast<int32_t>(text.length());
    switch (code) {
    case KEY_ENTER:
    case KEY_KP_ENTER:
        accept_event();
        emit_signal("text_submitted", text);
        return;
    case KEY_BACKSPACE:
    case KEY_DELETE: {
        accept_event();
        if (!editable) {
            return;
        }
        const String before = text;
        if (!erase_selection()) {
            if (code == KEY_BACKSPACE && caret_column > 0) {
                erase(caret_column - 1, caret_column);
            } else if (code == KEY_DELETE && caret_column < length) {
                erase(caret_column, caret_column + 1);
            }
        }
        if (text != before) {
            emit_signal("text_changed", text);
        }
        return;
    }
    case KEY_LEFT:
        accept_event();
        set_caret_column(has_selection() ? selection_from : caret_column - 1);
        deselect();
        return;
    case KEY_RIGHT:
        accept_event();
        set_caret_column(has_selection() ? selection_to : caret_column + 1);
        deselect();
        return;
    case KEY_HOME:
        accept_event();
        set_caret_column(0);
        deselect();
        return;
    case KEY_END:
        accept_event();
        set_caret_column(length);
        deselect();
        return;
    default:
        break;
    }
    const char32_t c = key->get_unicode();
    if (c >= 32 && c != 127 && !key->is_ctrl_pressed() && editable) {
        accept_event();
        type(String::chr(c));
    }
}

void LineEdit::_internal_focus_entered(bool) {
    if (select_all_on_focus) {
        select_all();
    }
}

void LineEdit::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_text", "text"), &LineEdit::set_text);
    ClassDB::bind_method(D_METHOD("get_text"), &LineEdit::get_text);
    ClassDB::bind_method(D_METHOD("clear"), &LineEdit::clear);
    ClassDB::bind_method(D_METHOD("set_placeholder", "text"), &LineEdit::set_placeholder);
    ClassDB::bind_method(D_METHOD("get_placeholder"), &LineEdit::get_placeholder);
    ClassDB::bind_method(D_METHOD("set_editable", "enabled"), &LineEdit::set_editable);
    ClassDB::bind_method(D_METHOD("is_editable"), &LineEdit::is_editable);
    ClassDB::bind_method(D_METHOD("set_max_length", "chars"), &LineEdit::set_max_length);
    ClassDB::bind_method(D_METHOD("get_max_length"), &LineEdit::get_max_length);
    ClassDB::bind_method(D_METHOD("set_secret", "enabled"), &LineEdit::set_secret);
    ClassDB::bind_method(D_METHOD("is_secret"), &LineEdit::is_secret);
    ClassDB::bind_method(D_METHOD("set_secret_character", "character"), &LineEdit::set_secret_character);
    ClassDB::bind_method(D_METHOD("get_secret_character"), &LineEdit::get_secret_character);
    ClassDB::bind_method(D_METHOD("set_caret_column", "position"), &LineEdit::set_caret_column);
    ClassDB::bind_method(D_METHOD("get_caret_column"), &LineEdit::get_caret_column);
    ClassDB::bind_method(D_METHOD("set_select_all_on_focus", "enabled"), &LineEdit::set_select_all_on_focus);
    ClassDB::bind_method(D_METHOD("is_select_all_on_focus"), &LineEdit::is_select_all_on_focus);
    ClassDB::bind_method(D_METHOD("select", "from", "to"), &LineEdit::select, 0, -1);
    ClassDB::bind_method(D_METHOD("select_all"), &LineEdit::select_all);
    ClassDB::bind_method(D_METHOD("deselect"), &LineEdit::deselect);
    ClassDB::bind_method(D_METHOD("has_selection"), &LineEdit::has_selection);
    ClassDB::bind_method(D_METHOD("get_selected_text"), &LineEdit::get_selected_text);
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::STRING, "text"), "set_text", "get_text");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::STRING, "placeholder_text"), "set_placeholder",
                          "get_placeholder");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::INT, "max_length"), "set_max_length", "get_max_length");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "editable"), "set_editable", "is_editable");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "secret"), "set_secret", "is_secret");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::STRING, "secret_character"), "set_secret_character",
                          "get_secret_character");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::INT, "caret_column"), "set_caret_column",
                          "get_caret_column");
    ClassDB::add_property("LineEdit", PropertyInfo(Variant::BOOL, "select_all_on_focus"), "set_select_all_on_focus",
                          "is_select_all_on_focus");
    ClassDB::add_signal("LineEdit", MethodInfo("text_changed", PropertyInfo(Variant::STRING, "new_text")));
    ClassDB::add_signal("LineEdit",
                        MethodInfo("text_change_rejected", PropertyInfo(Variant::STRING, "rejected_substring")));
    ClassDB::add_signal("LineEdit", MethodInfo("text_submitted", PropertyInfo(Variant::STRING, "new_text")));
}

} // namespace godot
