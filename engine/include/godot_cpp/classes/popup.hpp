#pragma once

#include <godot_cpp/classes/window.hpp>

namespace godot {

// A window shown above the root that hides, with "popup_hide", when a press lands outside it.
class Popup : public Window {
    GODOT_STANDIN_ENGINE_CLASS(Popup, Window)

public:
    Popup();

protected:
    static void _bind_methods();
    void _internal_visibility_changed() override;
};

} // namespace godot
