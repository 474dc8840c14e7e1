#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

namespace internal {
struct WindowAccess;
}

class Window : public Viewport {
    GODOT_STANDIN_ENGINE_CLASS(Window, Viewport)

public:
    void set_title(const String& p_title) { title = p_title; }
    String get_title() const { return title; }
    void set_visible(bool p_visible);
    bool is_visible() const { return visible; }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

protected:
    static void _bind_methods();
    // A window shown above the root (a popup) sees mouse and touch events first;
    // true when it took the event.
    virtual bool _embedded_input(const Ref<InputEvent>&) { return false; }
    // A window that starts hidden (popups).
    void start_hidden() { visible = false; }
    // After the window was shown or hidden, before "visibility_changed".
    virtual void _internal_visibility_changed() {}

private:
    friend struct internal::WindowAccess;
    String title;
    bool visible = true;
};

} // namespace godot
