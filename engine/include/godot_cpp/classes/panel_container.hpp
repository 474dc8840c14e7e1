#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

// Its children fill it inside the margins of its "panel" style box.
class PanelContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(PanelContainer, Container)

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;
};

} // namespace godot
