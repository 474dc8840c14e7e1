#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup_menu.hpp>

#include "gui/gui_input.hpp"
#include "node_access.hpp"

namespace headless {

using namespace godot;

Vector2 centre_of(const Control* p_control) {
    const Rect2 rect = p_control->get_global_rect();
    return rect.position + rect.size * 0.5f;
}

Vector2 popup_item_position(const PopupMenu* p_menu, int32_t p_index) {
    const Rect2 rect = godot::internal::PopupMenuAccess::rect(p_menu);
    return Vector2(rect.position.x + rect.size.x * 0.5f,
                   rect.position.y + godot::internal::GUI_ROW_HEIGHT * (static_cast<float>(p_index) + 0.5f));
}

Vector2 item_list_item_position(const ItemList* p_list, int32_t p_index) {
    const Rect2 item = p_list->get_item_rect(p_index);
    return p_list->get_global_rect().position + item.position + item.size * 0.5f;
}

bool choose_option(OptionButton* p_button, int32_t p_index) {
    click(centre_of(p_button));
    step();
    PopupMenu* menu = p_button->get_popup();
    if (!menu->is_visible()) {
        return false;
    }
    click(popup_item_position(menu, p_index));
    step();
    return true;
}

} // namespace headless
