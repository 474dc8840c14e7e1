#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

// Its children at their minimum size, centred in it (or centred on its top-left corner).
class CenterContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(CenterContainer, Container)

public:
    void set_use_top_left(bool p_enable);
    bool is_using_top_left() const { return use_top_left; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;

    bool use_top_left = false;
};

} // namespace godot
