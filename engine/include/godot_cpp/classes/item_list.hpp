#pragma once

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_int32_array.hpp>
#include <godot_cpp/variant/rect2.hpp>

#include <vector>

namespace godot {

// A vertical list of items. Code selects quietly; a user's click on a selectable
// item selects it with "item_selected" ("multi_selected" in multi mode), then
// "item_clicked". The stand-in draws no text: rows have one fixed height.
class ItemList : public Control {
    GODOT_STANDIN_ENGINE_CLASS(ItemList, Control)

public:
    enum SelectMode {
        SELECT_SINGLE = 0,
        SELECT_MULTI = 1,
    };

    ItemList();

    int32_t add_item(const String& p_text, const Ref<Texture2D>& p_icon = Ref<Texture2D>(), bool p_selectable = true);
    int32_t get_item_count() const { return static_cast<int32_t>(items.size()); }
    void set_item_text(int32_t p_index, const String& p_text);
    String get_item_text(int32_t p_index) const;
    void set_item_custom_fg_color(int32_t p_index, const Color& p_color);
    Color get_item_custom_fg_color(int32_t p_index) const;
    void set_item_disabled(int32_t p_index, bool p_disabled);
    bool is_item_disabled(int32_t p_index) const;
    void set_item_selectable(int32_t p_index, bool p_selectable);
    bool is_item_selectable(int32_t p_index) const;
    void remove_item(int32_t p_index);
    void clear();
    void select(int32_t p_index, bool p_single = true);
    void deselect(int32_t p_index);
    void deselect_all();
    bool is_selected(int32_t p_index) const;
    bool is_anything_selected();
    PackedInt32Array get_selected_items();
    void set_select_mode(SelectMode p_mode) { select_mode = p_mode; }
    SelectMode get_select_mode() const { return select_mode; }
    void set_allow_reselect(bool p_allow) { allow_reselect = p_allow; }
    bool get_allow_reselect() const { return allow_reselect; }
    // In the list's own coordinates.
    Rect2 get_item_rect(int32_t p_index, bool p_expand = true) const;
    int32_t get_item_at_position(const Vector2& p_position, bool p_exact = false) const;
    // Nothing scrolls here: every item is in view.
    void ensure_current_is_visible() {}

protected:
    static void _bind_methods();
    void _internal_gui_input(const Ref<InputEvent>& p_event) override;

private:
    struct Item {
        String text;
        Color custom_fg = Color(0, 0, 0, 0);
        bool selectable = true;
        bool disabled = false;
        bool selected = false;
    };

    std::vector<Item> items;
    SelectMode select_mode = SELECT_SINGLE;
    bool allow_reselect = false;
};

} // namespace godot
