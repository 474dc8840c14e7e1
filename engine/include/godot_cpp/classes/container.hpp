#pragma once

#include <godot_cpp/classes/control.hpp>

#include <vector>

namespace godot {

// Lays out its child controls. A change that moves them queues one sort, run at the next deferred flush:
// NOTIFICATION_PRE_SORT_CHILDREN and "pre_sort_children", the layout, then NOTIFICATION_SORT_CHILDREN and
// "sort_children".
class Container : public Control {
    GODOT_STANDIN_ENGINE_CLASS(Container, Control)

public:
    Container();

    static constexpr int NOTIFICATION_PRE_SORT_CHILDREN = 50;
    static constexpr int NOTIFICATION_SORT_CHILDREN = 51;

    void queue_sort();
    // Places p_child in p_rect by its size flags: filling it, or at its minimum size at the begin, centre or end.
    void fit_child_in_rect(Control* p_child, const Rect2& p_rect);

protected:
    static void _bind_methods();
    // The visible child controls that are not internal children, in order: what the containers lay out.
    std::vector<Control*> sortable_children() const;

private:
    void layout_child_changed() override;
    void layout_self_changed() override { queue_sort(); }
    void sort_now();
    // The layout of an engine container class.
    virtual void sort_children() {}

    bool pending_sort = false;
};

} // namespace godot
