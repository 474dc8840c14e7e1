#pragma once

#include <godot_cpp/classes/popup.hpp>
#include <godot_cpp/variant/rect2.hpp>

#include <functional>
#include <vector>

namespace godot {

namespace internal {
struct PopupMenuAccess;
}

// A list of items shown as a popup. A click on an enabled item emits "id_pressed"
// and "index_pressed" and hides the menu; a press outside hides it ("popup_hide").
class PopupMenu : public Popup {
    GODOT_STANDIN_ENGINE_CLASS(PopupMenu, Popup)

public:
    void add_item(const String& p_label, int32_t p_id = -1, Key p_accel = KEY_NONE);
    void add_separator(const String& p_label = String(), int32_t p_id = -1);
    void clear(bool p_free_submenus = false);
    int32_t get_item_count() const { return static_cast<int32_t>(items.size()); }
    void set_item_text(int32_t p_index, const String& p_text);
    String get_item_text(int32_t p_index) const;
    int32_t get_item_id(int32_t p_index) const;
    int32_t get_item_index(int32_t p_id) const;
    void set_item_disabled(int32_t p_index, bool p_disabled);
    bool is_item_disabled(int32_t p_index) const;
    bool is_item_separator(int32_t p_index) const;
    void remove_item(int32_t p_index);

protected:
    static void _bind_methods();
    bool _embedded_input(const Ref<InputEvent>& p_event) override;

private:
    friend struct internal::PopupMenuAccess;
    struct Item {
        String text;
        int32_t id = -1;
        bool separator = false;
        bool disabled = false;
    };
    // The item under a point of the root viewport, or -1.
    int32_t item_at(const Vector2& p_point) const;

    std::vector<Item> items;
    Rect2 rect; // where the menu shows, in the root viewport
    int32_t pressed_item = -1;
    std::function<void(int32_t)> chosen;
};

} // namespace godot
