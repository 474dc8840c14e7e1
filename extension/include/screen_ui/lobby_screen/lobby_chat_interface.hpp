#pragma once

#include <godot_cpp/classes/control.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace godot {
class ItemList;
class ScrollContainer;
class String;
class VScrollBar;
} // namespace godot
class FocusLineEdit;

// The lobby's chat: the lines in "ScrollContainer/ChatMessagesList" (one item
// each, red for errors, white otherwise, the view kept at the newest; the
// newest MAX_LINES are kept) and the input line "ChatMessagesLineEdit". The
// lobby screen writes every line; the widget reports a non-empty text the user
// submitted in the editable input line as "signal_new_message_received" and
// relays the input line's "signal_is_focus_typing". Main thread only.
class LobbyChatInterface : public godot::Control {
    GDCLASS(LobbyChatInterface, godot::Control)

public:
    // Lines kept; a new line beyond them drops the oldest.
    static constexpr int32_t MAX_LINES = 200;

    void _enter_tree() override {}
    void _ready() override;

    // Appends a line (the text is UTF-8 in the standard forms), dropping the
    // oldest line when MAX_LINES are shown.
    LobbyChatInterface* add_message(std::string_view text, bool is_error);
    LobbyChatInterface* add_message(const godot::String& text, bool is_error);
    LobbyChatInterface* add_message(const std::string& text, bool is_error);
    LobbyChatInterface* add_message(const char* text, bool is_error);
    LobbyChatInterface* clear();
    LobbyChatInterface* reset_text_input();
    // No lines, and "LOADING..." or "OFFLINE" in a read-only input line.
    LobbyChatInterface* set_loading();
    LobbyChatInterface* set_offline();
    // A read-only input line becomes empty and editable; an editable one keeps
    // what is being typed.
    LobbyChatInterface* set_online();

    // A submit of the read-only line ("LOADING...", "OFFLINE") is no message.
    void on_new_message_received(const godot::String& message);
    void on_scrollbar_size_changed();
    void chat_text_input_focus_changed(bool is_focused);

protected:
    static void _bind_methods();

private:
    LobbyChatInterface* show_read_only(const char* text);

    godot::ScrollContainer* scroll_container = nullptr;
    godot::VScrollBar* scroll_bar = nullptr;
    godot::ItemList* messages_list = nullptr;
    FocusLineEdit* text_input = nullptr;
};
