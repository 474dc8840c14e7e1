#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "gui/gui_input.hpp"
#include "node_access.hpp"

#include <algorithm>

namespace godot {

OptionButton::OptionButton() {
    set_action_mode(ACTION_MODE_BUTTON_PRESS);
    popup = memnew(PopupMenu);
    internal::PopupMenuAccess::on_chosen(popup, [this](int32_t p_index) { on_index_chosen(p_index); });
}

OptionButton::~OptionButton() { memdelete(popup); }

// The first selectable item added becomes the selection.
void OptionButton::add_item(const String& p_label, int32_t p_id) {
    const bool first_selectable = !has_selectable_items();
    popup->add_item(p_label, p_id);
    if (first_selectable) {
        select(get_item_count() - 1);
    }
}

void OptionButton::add_separator(const String& p_text) { popup->add_separator(p_text); }

void OptionButton::clear() {
    popup->clear();
    select(-1);
}

int32_t OptionButton::get_item_count() const { return popup->get_item_count(); }

void OptionButton::set_item_text(int32_t p_index, const String& p_text) {
    popup->set_item_text(p_index, p_text);
    if (p_index == selected) {
        set_text(p_text);
    }
}

String OptionButton::get_item_text(int32_t p_index) const { return popup->get_item_text(p_index); }
int32_t OptionButton::get_item_id(int32_t p_index) const { return popup->get_item_id(p_index); }
int32_t OptionButton::get_item_index(int32_t p_id) const { return popup->get_item_index(p_id); }
void OptionButton::set_item_disabled(int32_t p_index, bool p_disabled) {
    popup->set_item_disabled(p_index, p_disabled);
}
bool OptionButton::is_item_disabled(int32_t p_index) const { return popup->is_item_disabled(p_index); }

void OptionButton::remove_item(int32_t p_index) {
    popup->remove_item(p_index);
    if (selected == p_index) {
        select(-1);
    } else if (selected > p_index) {
        selected--;
    }
}

bool OptionButton::has_selectable_items() const {
    for (int32_t i = 0; i < popup->get_item_count(); ++i) {
        if (!popup->is_item_separator(i) && !popup->is_item_disabled(i)) {
            return true;
        }
    }
    return false;
}

void OptionButton::select(int32_t p_index) {
    if (p_index == -1) {
        selected = -1;
        set_text(String());
        return;
    }
    ERR_FAIL_COND_MSG(p_index < 0 || p_index >= get_item_count(),
                      String("Index p_idx = ") + String::num_int64(p_index) +
                          " is out of bounds (popup->get_item_count() = " + String::num_int64(get_item_count()) + ").");
    selected = p_index;
    set_text(popup->get_item_text(p_index));
}

int32_t OptionButton::get_selected_id() const { return selected < 0 ? -1 : popup->get_item_id(selected); }

void OptionButton::show_popup() {
    if (!is_inside_tree()) {
        return;
    }
    const Rect2 own = get_global_rect();
    internal::PopupMenuAccess::place(
        popup, Rect2(own.position + Vector2(0, own.size.y),
                     Vector2(own.size.x, internal::GUI_ROW_HEIGHT * static_cast<float>(get_item_count()))));
    popup->show();
}

void OptionButton::_internal_pressed() { show_popup(); }

// A chosen item other than the selected one selects it, with "item_selected".
void OptionButton::on_index_chosen(int32_t p_index) {
    if (p_index == selected || p_index < 0 || p_index >= get_item_count()) {
        return;
    }
    select(p_index);
    emit_signal("item_selected", p_index);
}

void OptionButton::_internal_exit_tree() {
    Button::_internal_exit_tree();
    popup->hide();
}

void OptionButton::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_item", "label", "id"), &OptionButton::add_item, -1);
    ClassDB::bind_method(D_METHOD("add_separator", "text"), &OptionButton::add_separator, String());
    ClassDB::bind_method(D_METHOD("clear"), &OptionButton::clear);
    ClassDB::bind_method(D_METHOD("get_item_count"), &OptionButton::get_item_count);
    ClassDB::bind_method(D_METHOD("set_item_text", "idx", "text"), &OptionButton::set_item_text);
    ClassDB::bind_method(D_METHOD("get_item_text", "idx"), &OptionButton::get_item_text);
    ClassDB::bind_method(D_METHOD("get_item_id", "idx"), &OptionButton::get_item_id);
    ClassDB::bind_method(D_METHOD("get_item_index", "id"), &OptionButton::get_item_index);
    ClassDB::bind_method(D_METHOD("set_item_disabled", "idx", "disabled"), &OptionButton::set_item_disabled);
    ClassDB::bind_method(D_METHOD("is_item_disabled", "idx"), &OptionButton::is_item_disabled);
    ClassDB::bind_method(D_METHOD("remove_item", "idx"), &OptionButton::remove_item);
    ClassDB::bind_method(D_METHOD("select", "idx"), &OptionButton::select);
    ClassDB::bind_method(D_METHOD("get_selected"), &OptionButton::get_selected);
    ClassDB::bind_method(D_METHOD("get_selected_id"), &OptionButton::get_selected_id);
    ClassDB::bind_method(D_METHOD("get_popup"), &OptionButton::get_popup);
    ClassDB::bind_method(D_METHOD("show_popup"), &OptionButton::show_popup);
    ClassDB::add_property("OptionButton", PropertyInfo(Variant::INT, "selected"), "select", "get_selected");
    ClassDB::add_signal("OptionButton", MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
}

} // namespace godot
