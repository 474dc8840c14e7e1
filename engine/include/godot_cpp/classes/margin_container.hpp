#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

// Its children fill it less the theme constants "margin_left", "margin_top", "margin_right" and "margin_bottom".
class MarginContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(MarginContainer, Container)

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;
};

} // namespace godot
