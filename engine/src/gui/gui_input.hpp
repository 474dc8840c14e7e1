#pragma once
// The GUI's share of each input event: which control gets a mouse, touch or key
// event, the keyboard focus, the control holding the mouse while a button is
// down, and the popups shown above the root. Main thread only. Not installed.

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/core/object_id.hpp>

#include <cstdint>
#include <map>
#include <vector>

namespace godot {
class CanvasItem;
class Control;
class Viewport;
class Window;
} // namespace godot

namespace godot::internal {

// The height of one row of a popup menu or an item list: the stand-in draws no
// text, so rows have one fixed height, from the top of the control.
inline constexpr float GUI_ROW_HEIGHT = 24.0f;

struct GuiState {
    ObjectID focus_owner;                    // the control with the keyboard focus
    ObjectID mouse_focus;                    // the control that took the press of the buttons held
    int64_t mouse_focus_mask = 0;            // the buttons it holds (MouseButtonMask bits)
    std::map<int32_t, ObjectID> touch_focus; // the control each finger pressed
    std::vector<ObjectID> popups;            // shown popups above the root, the last on top
};

GuiState& gui_state();
Control* gui_focus_owner();

// Shown popups see mouse and touch events before anything else; true when one took it.
bool gui_popup_input(Viewport* p_root, const Ref<InputEvent>& p_event);
// The controls' share: the top-most control under a mouse or touch point, or the
// focused control for the other events. Marks the event handled as the engine does.
void gui_input_event(Viewport* p_root, const Ref<InputEvent>& p_event);
// The focus and the mouse's hold leave controls that are hidden or leave the tree.
void gui_canvas_item_hidden(CanvasItem* p_item);
void gui_control_removed(Control* p_control);
void gui_popup_visibility_changed(Window* p_popup, bool p_visible);
// Whether p_event is the "ui_accept" action (the engine's default keys when the project has none).
bool gui_is_accept_event(const Ref<InputEvent>& p_event);
void gui_clear();

} // namespace godot::internal
