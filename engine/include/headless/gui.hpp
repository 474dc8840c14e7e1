#pragma once
// Stand-in only: where the host's injected clicks land to reach the items of
// the controls. Extension code never includes this.

#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>

namespace godot {
class Control;
class ItemList;
class OptionButton;
class PopupMenu;
} // namespace godot

namespace headless {

// The middle of a control's rectangle, in the root viewport.
godot::Vector2 centre_of(const godot::Control* p_control);
// The middle of item p_index of a shown menu, in the root viewport.
godot::Vector2 popup_item_position(const godot::PopupMenu* p_menu, int32_t p_index);
// The middle of item p_index of a list, in the root viewport.
godot::Vector2 item_list_item_position(const godot::ItemList* p_list, int32_t p_index);
// Chooses item p_index of p_button as a user does, through injected clicks: one on
// the button, a frame, then one on the item of the menu it opened, and a frame.
// False when the menu did not open.
bool choose_option(godot::OptionButton* p_button, int32_t p_index);

} // namespace headless
