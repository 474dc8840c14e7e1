#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"

#include "screen_ui/common/focus_line_edit.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_colours.hpp"
#include "util/gd_string_util.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string.hpp>

#include <cmath>

using namespace godot;

void LobbyChatInterface::_bind_methods() {
    GDBind::method<&LobbyChatInterface::on_new_message_received>("message");
    GDBind::method<&LobbyChatInterface::on_scrollbar_size_changed>();
    GDBind::method<&LobbyChatInterface::chat_text_input_focus_changed>("is_focused");
    const StringName cls = get_class_static();
    ClassDB::add_signal(cls, MethodInfo("signal_is_focus_typing", PropertyInfo(Variant::BOOL, "is_focused")));
    ClassDB::add_signal(cls, MethodInfo("signal_new_message_received", PropertyInfo(Variant::STRING, "message")));
}

void LobbyChatInterface::_ready() {
    scroll_container = get_node<ScrollContainer>("ScrollContainer");
    if (scroll_container != nullptr) {
        scroll_bar = scroll_container->get_v_scroll_bar();
    }
    if (scroll_bar != nullptr) {
        GDUtil::connect(scroll_bar, "changed", GDBind::callable<&LobbyChatInterface::on_scrollbar_size_changed>(this),
                        0);
    }
    messages_list = get_node<ItemList>("ScrollContainer/ChatMessagesList");
    text_input = get_node<FocusLineEdit>("ChatMessagesLineEdit");
    if (text_input != nullptr) {
        GDUtil::connect(text_input, "signal_is_focus_typing",
                        GDBind::callable<&LobbyChatInterface::chat_text_input_focus_changed>(this), 0);
        GDUtil::connect(text_input, "text_submitted",
                        GDBind::callable<&LobbyChatInterface::on_new_message_received>(this), 0);
    }
}

LobbyChatInterface* LobbyChatInterface::add_message(std::string_view text, bool is_error) {
    if (messages_list == nullptr) {
        return this;
    }
    messages_list->add_item(GDStringUtil::to_string(text), Ref<Texture2D>(), false);
    messages_list->set_item_custom_fg_color(messages_list->get_item_count() - 1,
                                            is_error ? GDColours::RED : GDColours::WHITE);
    while (messages_list->get_item_count() > MAX_LINES) {
        messages_list->remove_item(0);
    }
    return this;
}

LobbyChatInterface* LobbyChatInterface::add_message(const String& text, bool is_error) {
    const std::string bytes = GDStringUtil::to_string(text);
    return add_message(std::string_view(bytes), is_error);
}

LobbyChatInterface* LobbyChatInterface::add_message(const std::string& text, bool is_error) {
    return add_message(std::string_view(text), is_error);
}

LobbyChatInterface* LobbyChatInterface::add_message(const char* text, bool is_error) {
    return add_message(std::string_view(text != nullptr ? text : ""), is_error);
}

LobbyChatInterface* LobbyChatInterface::clear() {
    if (messages_list != nullptr) {
        messages_list->clear();
    }
    return this;
}

LobbyChatInterface* LobbyChatInterface::reset_text_input() {
    if (text_input != nullptr) {
        text_input->set_text("");
    }
    return this;
}

LobbyChatInterface* LobbyChatInterface::show_read_only(const char* text) {
    clear();
    if (text_input != nullptr) {
        text_input->set_text(text);
        text_input->set_editable(false);
    }
    return this;
}

LobbyChatInterface* LobbyChatInterface::set_loading() { return show_read_only("LOADING..."); }

LobbyChatInterface* LobbyChatInterface::set_offline() { return show_read_only("OFFLINE"); }

LobbyChatInterface* LobbyChatInterface::set_online() {
    if (text_input != nullptr && !text_input->is_editable()) {
        text_input->set_text("");
        text_input->set_editable(true);
    }
    return this;
}

void LobbyChatInterface::on_new_message_received(const String& message) {
    if (message.is_empty() || text_input == nullptr || !text_input->is_editable()) {
        return;
    }
    GDUtil::emit_signal(this, "signal_new_message_received", message);
}

void LobbyChatInterface::on_scrollbar_size_changed() {
    if (scroll_container != nullptr && scroll_bar != nullptr) {
        scroll_container->set_v_scroll(static_cast<int32_t>(std::lround(scroll_bar->get_max())));
    }
}

void LobbyChatInterface::chat_text_input_focus_changed(bool is_focused) {
    GDUtil::emit_signal(this, "signal_is_focus_typing", is_focused);
}
