#pragma once

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <map>

namespace godot {

class InputEvent;

namespace internal {
struct ControlAccess;
}

class Control : public CanvasItem {
    GODOT_STANDIN_ENGINE_CLASS(Control, CanvasItem)

public:
    enum FocusMode {
        FOCUS_NONE = 0,
        FOCUS_CLICK = 1,
        FOCUS_ALL = 2,
    };
    enum MouseFilter {
        MOUSE_FILTER_STOP = 0,
        MOUSE_FILTER_PASS = 1,
        MOUSE_FILTER_IGNORE = 2,
    };

    ~Control() override;

    void set_position(const Vector2& p_position, bool p_keep_offsets = false);
    Vector2 get_position() const { return position; }
    void set_size(const Vector2& p_size, bool p_keep_offsets = false);
    Vector2 get_size() const { return size; }
    void set_custom_minimum_size(const Vector2& p_size) { custom_minimum_size = p_size; }
    Vector2 get_custom_minimum_size() const { return custom_minimum_size; }
    Vector2 get_global_position() const;
    // The position that puts the control at p_position on its canvas: its
    // own position less the global position of a Control parent.
    void set_global_position(const Vector2& p_position, bool p_keep_offsets = false);
    Rect2 get_rect() const { return Rect2(position, size); }
    Rect2 get_global_rect() const { return Rect2(get_global_position(), size); }
    void set_tooltip_text(const String& p_text) { tooltip_text = p_text; }
    String get_tooltip_text() const { return tooltip_text; }

    // ---- input and focus
    void set_focus_mode(FocusMode p_mode);
    FocusMode get_focus_mode() const { return focus_mode; }
    void set_mouse_filter(MouseFilter p_filter) { mouse_filter = p_filter; }
    MouseFilter get_mouse_filter() const { return mouse_filter; }
    void grab_focus();
    void release_focus();
    bool has_focus() const;
    // Marks the event being handled as handled: it goes no further.
    void accept_event();
    // The mouse and touch events inside this control, with positions in its own
    // coordinates, and the key events while it has the focus.
    virtual void _gui_input(const Ref<InputEvent>& p_event);
    // Theme overrides of this control. There is no theme here: without an
    // override the getters answer black and 0.
    void add_theme_color_override(const StringName& p_name, const Color& p_color);
    void add_theme_font_size_override(const StringName& p_name, int32_t p_font_size);
    void remove_theme_color_override(const StringName& p_name);
    void remove_theme_font_size_override(const StringName& p_name);
    bool has_theme_color_override(const StringName& p_name) const;
    bool has_theme_font_size_override(const StringName& p_name) const;
    Color get_theme_color(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    int32_t get_theme_font_size(const StringName& p_name, const StringName& p_theme_type = StringName()) const;

protected:
    static void _bind_methods();
    void _internal_exit_tree() override;

    // ---- input and focus
    // The control's own handling of its input (buttons, edits), after "gui_input" and _gui_input.
    virtual void _internal_gui_input(const Ref<InputEvent>&) {}
    // After the control gained the focus; p_by_click when a press inside it gave it.
    virtual void _internal_focus_entered(bool) {}
    virtual void _internal_focus_exited() {}

private:
    friend struct internal::ControlAccess;
    void take_focus(bool p_by_click);

    Vector2 position;
    Vector2 size;
    Vector2 custom_minimum_size;
    FocusMode focus_mode = FOCUS_NONE;
    MouseFilter mouse_filter = MOUSE_FILTER_STOP;
    String tooltip_text;
    std::map<StringName, Color> theme_color_overrides;
    std::map<StringName, int32_t> theme_font_size_overrides;
};

} // namespace godot
