#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

class Window : public Viewport {
    GODOT_STANDIN_ENGINE_CLASS(Window, Viewport)

public:
    void set_title(const String& p_title) { title = p_title; }
    String get_title() const { return title; }

protected:
    static void _bind_methods();

private:
    String title;
};

} // namespace godot
