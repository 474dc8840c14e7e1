#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "gui/gui_input.hpp"
#include "headless_internal.hpp"

#include <cmath>

namespace godot {

ItemList::ItemList() { set_focus_mode(FOCUS_ALL); }

int32_t ItemList::add_item(const String& p_text, const Ref<Texture2D>&, bool p_selectable) {
    Item item;
    item.text = p_text;
    item.selectable = p_selectable;
    items.push_back(item);
    return get_item_count() - 1;
}

void ItemList::set_item_text(int32_t p_index, const String& p_text) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].text = p_text;
}

String ItemList::get_item_text(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), String());
    return items[static_cast<size_t>(p_index)].text;
}

void ItemList::set_item_custom_fg_color(int32_t p_index, const Color& p_color) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].custom_fg = p_color;
}

Color ItemList::get_item_custom_fg_color(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), Color());
    return items[static_cast<size_t>(p_index)].custom_fg;
}

void ItemList::set_item_disabled(int32_t p_index, bool p_disabled) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].disabled = p_disabled;
}

bool ItemList::is_item_disabled(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), false);
    return items[static_cast<size_t>(p_index)].disabled;
}

void ItemList::set_item_selectable(int32_t p_index, bool p_selectable) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].selectable = p_selectable;
}

bool ItemList::is_item_selectable(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), false);
    return items[static_cast<size_t>(p_index)].selectable;
}

void ItemList::remove_item(int32_t p_index) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items.erase(items.begin() + p_index);
}

void ItemList::clear() { items.clear(); }

// Quiet, as every programmatic selection.
void ItemList::select(int32_t p_index, bool p_single) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    if (p_single || select_mode == SELECT_SINGLE) {
        for (Item& item : items) {
            item.selected = false;
        }
    }
    Item& item = items[static_cast<size_t>(p_index)];
    if (item.selectable) {
        item.selected = true;
    }
}

void ItemList::deselect(int32_t p_index) {
    ERR_FAIL_INDEX(p_index, get_item_count());
    items[static_cast<size_t>(p_index)].selected = false;
}

void ItemList::deselect_all() {
    for (Item& item : items) {
        item.selected = false;
    }
}

bool ItemList::is_selected(int32_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), false);
    return items[static_cast<size_t>(p_index)].selected;
}

bool ItemList::is_anything_selected() {
    for (const Item& item : items) {
        if (item.selected) {
            return true;
        }
    }
    return false;
}

PackedInt32Array ItemList::get_selected_items() {
    PackedInt32Array out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].selected) {
            out.push_back(static_cast<int32_t>(i));
        }
    }
    return out;
}

Rect2 ItemList::get_item_rect(int32_t p_index, bool) const {
    ERR_FAIL_INDEX_V(p_index, get_item_count(), Rect2());
    return Rect2(Vector2(0, internal::GUI_ROW_HEIGHT * static_cast<float>(p_index)),
                 Vector2(get_size().x, internal::GUI_ROW_HEIGHT));
}

// Without p_exact, a point below the last item gives the last item.
int32_t ItemList::get_item_at_position(const Vector2& p_position, bool p_exact) const {
    if (items.empty()) {
        return -1;
    }
    const auto row = static_cast<int32_t>(std::floor(p_position.y / internal::GUI_ROW_HEIGHT));
    const bool inside = row >= 0 && row < get_item_count() && p_position.x >= 0 && p_position.x < get_size().x;
    if (inside) {
        return row;
    }
    if (p_exact) {
        return -1;
    }
    return std::clamp<int32_t>(row, 0, get_item_count() - 1);
}

void ItemList::_internal_gui_input(const Ref<InputEvent>& p_event) {
    const auto* button = Object::cast_to<InputEventMouseButton>(p_event.ptr());
    if (button == nullptr || !button->is_pressed()) {
        return;
    }
    const Vector2 at = button->get_position();
    const auto mouse_button = static_cast<int64_t>(button->get_button_index());
    const int32_t index = get_item_at_position(at, true);
    const ObjectID self(get_instance_id());
    if (index < 0) {
        emit_signal("empty_clicked", at, mouse_button);
        return;
    }
    const Item& item = items[static_cast<size_t>(index)];
    if (button->get_button_index() == MOUSE_BUTTON_LEFT && item.selectable && !item.disabled &&
        (!item.selected || allow_reselect || select_mode == SELECT_MULTI)) {
        if (select_mode == SELECT_SINGLE) {
            select(index, true);
            emit_signal("item_selected", index);
        } else {
            const bool add = button->is_ctrl_pressed();
            if (add && item.selected) {
                deselect(index);
                emit_signal("multi_selected", index, false);
            } else {
                select(index, !add);
                emit_signal("multi_selected", index, true);
            }
        }
        if (internal::object_db_get(self) != this) {
            return;
        }
    }
    emit_signal("item_clicked", index, at, mouse_button);
}

void ItemList::_bind_methods() {
    ClassDB::bind_method(D_METHOD("add_item", "text", "icon", "selectable"), &ItemList::add_item, Ref<Texture2D>(),
                         true);
    ClassDB::bind_method(D_METHOD("get_item_count"), &ItemList::get_item_count);
    ClassDB::bind_method(D_METHOD("set_item_text", "idx", "text"), &ItemList::set_item_text);
    ClassDB::bind_method(D_METHOD("get_item_text", "idx"), &ItemList::get_item_text);
    ClassDB::bind_method(D_METHOD("set_item_custom_fg_color", "idx", "custom_fg_color"),
                         &ItemList::set_item_custom_fg_color);
    ClassDB::bind_method(D_METHOD("get_item_custom_fg_color", "idx"), &ItemList::get_item_custom_fg_color);
    ClassDB::bind_method(D_METHOD("set_item_disabled", "idx", "disabled"), &ItemList::set_item_disabled);
    ClassDB::bind_method(D_METHOD("is_item_disabled", "idx"), &ItemList::is_item_disabled);
    ClassDB::bind_method(D_METHOD("remove_item", "idx"), &ItemList::remove_item);
    ClassDB::bind_method(D_METHOD("clear"), &ItemList::clear);
    ClassDB::bind_method(D_METHOD("select", "idx", "single"), &ItemList::select, true);
    ClassDB::bind_method(D_METHOD("deselect", "idx"), &ItemList::deselect);
    ClassDB::bind_method(D_METHOD("deselect_all"), &ItemList::deselect_all);
    ClassDB::bind_method(D_METHOD("is_selected", "idx"), &ItemList::is_selected);
    ClassDB::bind_method(D_METHOD("get_selected_items"), &ItemList::get_selected_items);
    ClassDB::bind_method(D_METHOD("set_select_mode", "mode"), &ItemList::set_select_mode);
    ClassDB::bind_method(D_METHOD("get_select_mode"), &ItemList::get_select_mode);
    ClassDB::bind_method(D_METHOD("set_allow_reselect", "allow"), &ItemList::set_allow_reselect);
    ClassDB::bind_method(D_METHOD("get_allow_reselect"), &ItemList::get_allow_reselect);
    ClassDB::bind_method(D_METHOD("ensure_current_is_visible"), &ItemList::ensure_current_is_visible);
    ClassDB::add_property("ItemList", PropertyInfo(Variant::INT, "select_mode"), "set_select_mode", "get_select_mode");
    ClassDB::add_property("ItemList", PropertyInfo(Variant::BOOL, "allow_reselect"), "set_allow_reselect",
                          "get_allow_reselect");
    ClassDB::add_signal("ItemList", MethodInfo("item_selected", PropertyInfo(Variant::INT, "index")));
    ClassDB::add_signal("ItemList", MethodInfo("multi_selected", PropertyInfo(Variant::INT, "index"),
                                               PropertyInfo(Variant::BOOL, "selected")));
    ClassDB::add_signal("ItemList", MethodInfo("item_clicked", PropertyInfo(Variant::INT, "index"),
                                               PropertyInfo(Variant::VECTOR2, "at_position"),
                                               PropertyInfo(Variant::INT, "mouse_button_index")));
    ClassDB::add_signal("ItemList", MethodInfo("empty_clicked", PropertyInfo(Variant::VECTOR2, "at_position"),
                                               PropertyInfo(Variant::INT, "mouse_button_index")));
}

} // namespace godot
