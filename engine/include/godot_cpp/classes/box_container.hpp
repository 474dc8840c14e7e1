#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

// Children in a row or a column, "separation" apart; expanding children share the free space by stretch ratio.
class BoxContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(BoxContainer, Container)

public:
    enum AlignmentMode {
        ALIGNMENT_BEGIN = 0,
        ALIGNMENT_CENTER = 1,
        ALIGNMENT_END = 2,
    };

    void set_alignment(AlignmentMode p_alignment);
    AlignmentMode get_alignment() const { return alignment; }
    void set_vertical(bool p_vertical);
    bool is_vertical() const { return vertical; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;

    AlignmentMode alignment = ALIGNMENT_BEGIN;
    bool vertical = false;
};

} // namespace godot
