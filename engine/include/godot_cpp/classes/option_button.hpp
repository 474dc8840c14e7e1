#pragma once

#include <godot_cpp/classes/button.hpp>

namespace godot {

class PopupMenu;

// A button choosing one of its items through its PopupMenu. The first item added
// is selected; `select` is quiet; a user's press opens the menu and a click on
// another item selects it with "item_selected".
class OptionButton : public Button {
    GODOT_STANDIN_ENGINE_CLASS(OptionButton, Button)

public:
    OptionButton();
    ~OptionButton() override;

    void add_item(const String& p_label, int32_t p_id = -1);
    void add_separator(const String& p_text = String());
    void clear();
    int32_t get_item_count() const;
    void set_item_text(int32_t p_index, const String& p_text);
    String get_item_text(int32_t p_index) const;
    int32_t get_item_id(int32_t p_index) const;
    int32_t get_item_index(int32_t p_id) const;
    void set_item_disabled(int32_t p_index, bool p_disabled);
    bool is_item_disabled(int32_t p_index) const;
    void remove_item(int32_t p_index);
    // -1 selects nothing.
    void select(int32_t p_index);
    int32_t get_selected() const { return selected; }
    int32_t get_selected_id() const;
    PopupMenu* get_popup() const { return popup; }
    // Places the menu below the button and shows it.
    void show_popup();

protected:
    static void _bind_methods();
    void _internal_pressed() override;
    void _internal_exit_tree() override;

private:
    void on_index_chosen(int32_t p_index);
    bool has_selectable_items() const;

    PopupMenu* popup = nullptr; // owned; shown above the root, outside the tree
    int32_t selected = -1;
};

} // namespace godot
