#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

// Children in rows of `columns`, "h_separation" and "v_separation" apart; a column (row) expands when one of its
// children expands horizontally (vertically), and expanding columns and rows share the free space evenly.
class GridContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(GridContainer, Container)

public:
    void set_columns(int32_t p_columns);
    int32_t get_columns() const { return columns; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;

    int32_t columns = 1;
};

} // namespace godot
