#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/rect2.hpp>

namespace godot {

class Camera3D;
class Control;

namespace internal {
struct ViewportAccess;
}

class Viewport : public Node {
    GODOT_STANDIN_ENGINE_CLASS(Viewport, Node)

public:
    Rect2 get_visible_rect() const { return Rect2(Vector2(), size); }
    // The current 3D camera of this viewport (kept by Camera3D), or null.
    Camera3D* get_camera_3d() const;
    void set_input_as_handled() { input_handled = true; }
    bool is_input_handled() const { return input_handled; }
    Vector2 get_mouse_position() const { return mouse_position; }
    void push_input(const Ref<InputEvent>& p_event, bool p_in_local_coords = false);
    // The control with the keyboard focus, or null.
    Control* gui_get_focus_owner() const;
    void gui_release_focus();

protected:
    static void _bind_methods();

private:
    friend class SceneTree;
    friend struct internal::ViewportAccess;
    void set_mouse_position_internal(const Vector2& p_position) { mouse_position = p_position; }
    // The host sets the screen size; emits "size_changed".
    void set_size_internal(const Vector2& p_size);
    Vector2 size = Vector2(64, 64); // the engine's window without a display
    Vector2 mouse_position;
    bool input_handled = false;
};

} // namespace godot
