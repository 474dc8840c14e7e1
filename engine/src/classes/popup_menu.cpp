#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_mouse_motion.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

#include <cmath>

namespace godot {

void PopupMenu::add_item(const String& p_label, int32_t p_id, Key) {
    Item item;
    item.text = p_label;
    item.id = p_id < 0 ? get_item_count() : p_id;
    items.push_back(item);
}

void PopupMenu::add_separator(const String& p_label, int32_t p_id) {
    Item item;
    item.text = p_label;
    item.id = p_id < 0 ? get_item_count() : p_id;
    item.separator = true;
    items.push_back(item);
}

void PopupMenu::clear(bool) { items.clear(); }

void PopupMenu::set_item_text(int32_t p_index, const String& p_text) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].text = p_text;
}

String PopupMenu::get_item_text(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), String());
    return items[static_cast<size_t>(p_index)].text;
}

int32_t PopupMenu::get_item_id(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), 0);
    return items[static_cast<size_t>(p_index)].id;
}

int32_t PopupMenu::get_item_index(int32_t p_id) const {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == p_id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void PopupMenu::set_item_disabled(int32_t p_index, bool p_disabled) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].disabled = p_disabled;
}

bool PopupMenu::is_item_disabled(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), false);
    return items[static_cast<size_t>(p_index)].disabled;
}

bool PopupMenu::is_item_separator(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), false);
    return items[static_cast<size_t>(p_index)].separator;
}

void PopupMenu::remove_item(int32_t p_index) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items.erase(items.begin() + p_index);
}

int32_t PopupMenu::item_at(const Vector2& p_point) const {
    if (!rect.has_point(p_point)) {
        return -1;
    }
    const auto row = static_cast<int32_t>(std::floor((p_point.y - rect.position.y) / internal::GUI_ROW_HEIGHT));
    return row >= 0 && row < get_item_count() ? row : -1;
}

// Mouse events inside the menu are its own; a press outside closes it and is
// taken too. Touches inside are taken (their emulated clicks choose).
bool PopupMenu::_embedded_input(const Ref<InputEvent>& p_event) {
    const ObjectID self(get_instance_id());
    if (const auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr())) {
        const int32_t index = item_at(button->get_position());
        if (button->is_pressed()) {
            if (!rect.has_point(button->get_position())) {
                hide();
                return true;
            }
            pressed_item = index;
            return true;
        }
        const bool activated = index >= 0 && !items[static_cast<size_t>(index)].separator &&
                               !items[static_cast<size_t>(index)].disabled &&
                               button->get_button_index() == MOUSE_BUTTON_LEFT;
        pressed_item = -1;
        if (activated) {
            const int32_t id = items[static_cast<size_t>(index)].id;
            emit_signal("id_pressed", id);
            if (internal::object_db_get(self) == this) {
                emit_signal("index_pressed", index);
            }
            if (internal::object_db_get(self) == this) {
                hide();
            }
            if (internal::object_db_get(self) == this && chosen) {
                chosen(index);
            }
        }
        return true;
    }
    if (const auto* motion = Object::cast_to<InputEventMouseMotion>(p_event.ptr())) {
        return rect.has_point(motion->get_position());
    }
    if (const auto* touch = Object::cast_to<InputEventScreenTouch>(p_event.ptr())) {
        return rect.has_point(touch->get_position());
    }
    if (const auto* drag = Object::cast_to<InputEventScreenDrag>(p_event.ptr())) {
        return rect.has_point(drag->get_position());
    }
    return false;
}

void PopupMenu::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_item", "label", "id", "accel"), &PopupMenu::add_item, -1, KEY_NONE);
    ClassDB::bind_method(D_METHOD("add_separator", "label", "id"), &PopupMenu::add_separator, String(), -1);
    ClassDB::bind_method(D_METHOD("clear", "free_submenus"), &PopupMenu::clear, false);
    ClassDB::bind_method(D_METHOD("get_item_count"), &PopupMenu::get_item_count);
    ClassDB::bind_method(D_METHOD("set_item_text", "index", "text"), &PopupMenu::set_item_text);
    ClassDB::bind_method(D_METHOD("get_item_text", "index"), &PopupMenu::get_item_text);
    ClassDB::bind_method(D_METHOD("get_item_id", "index"), &PopupMenu::get_item_id);
    ClassDB::bind_method(D_METHOD("get_item_index", "id"), &PopupMenu::get_item_index);
    ClassDB::bind_method(D_METHOD("set_item_disabled", "index", "disabled"), &PopupMenu::set_item_disabled);
    ClassDB::bind_method(D_METHOD("is_item_disabled", "index"), &PopupMenu::is_item_disabled);
    ClassDB::bind_method(D_METHOD("is_item_separator", "index"), &PopupMenu::is_item_separator);
    ClassDB::bind_method(D_METHOD("remove_item", "index"), &PopupMenu::remove_item);
    ClassDB::add_signal("PopupMenu", MethodInfo("id_pressed", PropertyInfo(Variant::INT, "id")));
    ClassDB::add_signal("PopupMenu", MethodInfo("index_pressed", PropertyInfo(Variant::INT, "index")));
}

} // namespace godot
