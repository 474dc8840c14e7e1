#pragma once

#include <godot_cpp/classes/container.hpp>

namespace godot {

class HScrollBar;
class VScrollBar;

// Shows its content children at their minimum size (or filling it where they expand), moved by the scroll
// values; its bars are internal children whose maximum is the content's size and whose page is the view's.
class ScrollContainer : public Container {
    GODOT_STANDIN_ENGINE_CLASS(ScrollContainer, Container)

public:
    enum ScrollMode {
        SCROLL_MODE_DISABLED = 0,
        SCROLL_MODE_AUTO = 1,
        SCROLL_MODE_SHOW_ALWAYS = 2,
        SCROLL_MODE_SHOW_NEVER = 3,
    };

    ScrollContainer();

    void set_h_scroll(int32_t p_value);
    int32_t get_h_scroll() const;
    void set_v_scroll(int32_t p_value);
    int32_t get_v_scroll() const;
    void set_horizontal_scroll_mode(ScrollMode p_mode);
    ScrollMode get_horizontal_scroll_mode() const { return horizontal_scroll_mode; }
    void set_vertical_scroll_mode(ScrollMode p_mode);
    ScrollMode get_vertical_scroll_mode() const { return vertical_scroll_mode; }
    void set_follow_focus(bool p_follow) { follow_focus = p_follow; }
    bool is_following_focus() const { return follow_focus; }
    HScrollBar* get_h_scroll_bar() { return h_scroll; }
    VScrollBar* get_v_scroll_bar() { return v_scroll; }

protected:
    static void _bind_methods();

private:
    Vector2 engine_minimum_size() const override;
    void sort_children() override;
    Vector2 largest_content_minimum_size() const;
    // The area inside the "panel" style box.
    Rect2 view_rect() const;

    HScrollBar* h_scroll = nullptr;
    VScrollBar* v_scroll = nullptr;
    ScrollMode horizontal_scroll_mode = SCROLL_MODE_AUTO;
    ScrollMode vertical_scroll_mode = SCROLL_MODE_AUTO;
    bool follow_focus = false;
};

} // namespace godot
