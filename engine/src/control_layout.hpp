#pragma once
// Engine-side access to the layout of controls. Not installed.

#include <godot_cpp/classes/control.hpp>

namespace godot::internal {

// Registers the containers and the passive controls (after Control).
void register_layout_classes();

struct ControlLayoutAccess {
    // The viewport's visible rect changed: every control at the top of a control tree under p_root lays
    // itself out again (and its children with it).
    static void viewport_resized(Node* p_root);
    // Places p_control by its rect, as containers place their children.
    static void set_rect(Control* p_control, const Rect2& p_rect) { p_control->set_rect_internal(p_rect); }
};

} // namespace godot::internal
