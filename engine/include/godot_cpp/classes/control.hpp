#pragma once

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <utility>
#include <vector>

namespace godot {

class Font;
class InputEvent;
class StyleBox;
class Theme;

namespace internal {
struct ControlAccess;
struct ControlLayoutAccess;
struct ThemeItemAccess;
} // namespace internal

class Control : public CanvasItem {
    GODOT_STANDIN_ENGINE_CLASS(Control, CanvasItem)
    friend struct internal::ControlLayoutAccess;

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

    // ---- layout
    enum Anchor {
        ANCHOR_BEGIN = 0,
        ANCHOR_END = 1,
    };
    enum GrowDirection {
        GROW_DIRECTION_BEGIN = 0,
        GROW_DIRECTION_END = 1,
        GROW_DIRECTION_BOTH = 2,
    };
    enum SizeFlags {
        SIZE_SHRINK_BEGIN = 0,
        SIZE_FILL = 1,
        SIZE_EXPAND = 2,
        SIZE_EXPAND_FILL = 3,
        SIZE_SHRINK_CENTER = 4,
        SIZE_SHRINK_END = 8,
    };
    enum LayoutPreset {
        PRESET_TOP_LEFT = 0,
        PRESET_TOP_RIGHT = 1,
        PRESET_BOTTOM_LEFT = 2,
        PRESET_BOTTOM_RIGHT = 3,
        PRESET_CENTER_LEFT = 4,
        PRESET_CENTER_TOP = 5,
        PRESET_CENTER_RIGHT = 6,
        PRESET_CENTER_BOTTOM = 7,
        PRESET_CENTER = 8,
        PRESET_LEFT_WIDE = 9,
        PRESET_TOP_WIDE = 10,
        PRESET_RIGHT_WIDE = 11,
        PRESET_BOTTOM_WIDE = 12,
        PRESET_VCENTER_WIDE = 13,
        PRESET_HCENTER_WIDE = 14,
        PRESET_FULL_RECT = 15,
    };
    enum LayoutPresetMode {
        PRESET_MODE_MINSIZE = 0,
        PRESET_MODE_KEEP_WIDTH = 1,
        PRESET_MODE_KEEP_HEIGHT = 2,
        PRESET_MODE_KEEP_SIZE = 3,
    };
    static constexpr int NOTIFICATION_RESIZED = 40;
    static constexpr int NOTIFICATION_THEME_CHANGED = 45;

    ~Control() override;

    // ---- layout
    void set_position(const Vector2& p_position, bool p_keep_offsets = false);
    Vector2 get_position() const { return position; }
    void set_size(const Vector2& p_size, bool p_keep_offsets = false);
    Vector2 get_size() const { return size; }
    void set_global_position(const Vector2& p_position, bool p_keep_offsets = false);
    Vector2 get_global_position() const;
    Rect2 get_rect() const { return Rect2(position, size); }
    Rect2 get_global_rect() const { return Rect2(get_global_position(), size); }
    void set_custom_minimum_size(const Vector2& p_size);
    Vector2 get_custom_minimum_size() const { return custom_minimum_size; }
    // What the control itself needs (text, children, texture); _get_minimum_size for a class of the extension.
    Vector2 get_minimum_size() const;
    // The larger of the custom minimum size and get_minimum_size, per axis.
    Vector2 get_combined_minimum_size() const;
    void update_minimum_size();
    virtual Vector2 _get_minimum_size() const { return Vector2(); }

    void set_anchor(Side p_side, float p_anchor, bool p_keep_offset = false, bool p_push_opposite_anchor = true);
    float get_anchor(Side p_side) const { return anchors[p_side]; }
    void set_offset(Side p_side, float p_offset);
    float get_offset(Side p_side) const { return offsets[p_side]; }
    void set_anchor_and_offset(Side p_side, float p_anchor, float p_offset, bool p_push_opposite_anchor = false);
    void set_begin(const Vector2& p_point);
    Vector2 get_begin() const { return Vector2(offsets[SIDE_LEFT], offsets[SIDE_TOP]); }
    void set_end(const Vector2& p_point);
    Vector2 get_end() const { return Vector2(offsets[SIDE_RIGHT], offsets[SIDE_BOTTOM]); }
    void set_anchors_preset(LayoutPreset p_preset, bool p_keep_offsets = false);
    void set_offsets_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE,
                            int32_t p_margin = 0);
    void set_anchors_and_offsets_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode = PRESET_MODE_MINSIZE,
                                        int32_t p_margin = 0);
    void set_h_grow_direction(GrowDirection p_direction);
    GrowDirection get_h_grow_direction() const { return h_grow; }
    void set_v_grow_direction(GrowDirection p_direction);
    GrowDirection get_v_grow_direction() const { return v_grow; }
    void set_h_size_flags(BitField<SizeFlags> p_flags);
    BitField<SizeFlags> get_h_size_flags() const { return BitField<SizeFlags>(h_size_flags); }
    void set_v_size_flags(BitField<SizeFlags> p_flags);
    BitField<SizeFlags> get_v_size_flags() const { return BitField<SizeFlags>(v_size_flags); }
    void set_stretch_ratio(float p_ratio);
    float get_stretch_ratio() const { return stretch_ratio; }
    // Kept for the drawing; the rect and the layout ignore them.
    void set_rotation(float p_radians) { rotation = p_radians; }
    float get_rotation() const { return rotation; }
    void set_rotation_degrees(float p_degrees);
    float get_rotation_degrees() const;
    void set_scale(const Vector2& p_scale) { scale = p_scale; }
    Vector2 get_scale() const { return scale; }
    void set_pivot_offset(const Vector2& p_offset) { pivot_offset = p_offset; }
    Vector2 get_pivot_offset() const { return pivot_offset; }
    Control* get_parent_control() const;
    // The size the anchors divide: the parent control's, or the viewport's visible rect at the top.
    Vector2 get_parent_area_size() const;

    // ---- theme
    void set_theme(const Ref<Theme>& p_theme);
    Ref<Theme> get_theme() const;
    void set_theme_type_variation(const StringName& p_theme_type);
    StringName get_theme_type_variation() const { return theme_type_variation; }
    void add_theme_color_override(const StringName& p_name, const Color& p_color);
    void add_theme_constant_override(const StringName& p_name, int32_t p_constant);
    void add_theme_font_size_override(const StringName& p_name, int32_t p_font_size);
    void add_theme_stylebox_override(const StringName& p_name, const Ref<StyleBox>& p_stylebox);
    void add_theme_font_override(const StringName& p_name, const Ref<Font>& p_font);
    void remove_theme_color_override(const StringName& p_name);
    void remove_theme_constant_override(const StringName& p_name);
    void remove_theme_font_size_override(const StringName& p_name);
    void remove_theme_stylebox_override(const StringName& p_name);
    void remove_theme_font_override(const StringName& p_name);
    bool has_theme_color_override(const StringName& p_name) const;
    bool has_theme_constant_override(const StringName& p_name) const;
    bool has_theme_font_size_override(const StringName& p_name) const;
    bool has_theme_stylebox_override(const StringName& p_name) const;
    bool has_theme_font_override(const StringName& p_name) const;
    // Look-up order: this control's override, then the themes of this control and its Control parents, nearest
    // first, then the default theme; an empty p_theme_type means the control's class and its engine bases.
    Color get_theme_color(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    int32_t get_theme_constant(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    int32_t get_theme_font_size(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    Ref<StyleBox> get_theme_stylebox(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    // Null when no theme holds the font: the headless engine has no default font.
    Ref<Font> get_theme_font(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    bool has_theme_color(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    bool has_theme_constant(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    bool has_theme_font_size(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    bool has_theme_stylebox(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    bool has_theme_font(const StringName& p_name, const StringName& p_theme_type = StringName()) const;
    int32_t get_theme_default_font_size() const;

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

protected:
    static void _bind_methods();
    template <typename T, typename B>
    static void register_virtuals() {
        CanvasItem::register_virtuals<T, B>();
        GODOT_STANDIN_VIRTUAL(T, B, _get_minimum_size)
        GODOT_STANDIN_VIRTUAL(T, B, _gui_input)
    }
    void _notification(int p_what);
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

    // ---- layout
    // The minimum size of an engine control class; the default asks _get_minimum_size.
    virtual Vector2 engine_minimum_size() const { return _get_minimum_size(); }
    // A child control came, went, moved, changed its visibility, size flags or minimum size (containers sort).
    virtual void layout_child_changed() {}
    // This control's own size or theme changed, or it entered the tree (containers sort).
    virtual void layout_self_changed() {}
    // Places the control by its rect, as containers do: offsets follow from the anchors.
    void set_rect_internal(const Rect2& p_rect);
    // Recomputes the rect from the anchors, offsets and the parent's area; emits "resized" inside the tree.
    void apply_layout();
    Rect2 parent_anchorable_rect() const;
    void compute_offsets_for(const Rect2& p_rect);
    void apply_minimum_size_change();
    void notify_layout_parent();
    void set_layout_mode(int32_t p_mode) { layout_mode = p_mode; }
    int32_t get_layout_mode() const { return layout_mode; }
    void set_anchors_layout_preset(int32_t p_preset);
    int32_t get_anchors_layout_preset() const { return anchors_layout_preset; }
    void set_anchor_left(float p_anchor) { set_anchor(SIDE_LEFT, p_anchor); }
    void set_anchor_top(float p_anchor) { set_anchor(SIDE_TOP, p_anchor); }
    void set_anchor_right(float p_anchor) { set_anchor(SIDE_RIGHT, p_anchor); }
    void set_anchor_bottom(float p_anchor) { set_anchor(SIDE_BOTTOM, p_anchor); }
    float get_anchor_left() const { return anchors[SIDE_LEFT]; }
    float get_anchor_top() const { return anchors[SIDE_TOP]; }
    float get_anchor_right() const { return anchors[SIDE_RIGHT]; }
    float get_anchor_bottom() const { return anchors[SIDE_BOTTOM]; }
    void set_offset_left(float p_offset) { set_offset(SIDE_LEFT, p_offset); }
    void set_offset_top(float p_offset) { set_offset(SIDE_TOP, p_offset); }
    void set_offset_right(float p_offset) { set_offset(SIDE_RIGHT, p_offset); }
    void set_offset_bottom(float p_offset) { set_offset(SIDE_BOTTOM, p_offset); }
    float get_offset_left() const { return offsets[SIDE_LEFT]; }
    float get_offset_top() const { return offsets[SIDE_TOP]; }
    float get_offset_right() const { return offsets[SIDE_RIGHT]; }
    float get_offset_bottom() const { return offsets[SIDE_BOTTOM]; }
    void set_h_size_flags_int(int64_t p_flags) { set_h_size_flags(BitField<SizeFlags>(p_flags)); }
    void set_v_size_flags_int(int64_t p_flags) { set_v_size_flags(BitField<SizeFlags>(p_flags)); }
    int64_t get_h_size_flags_int() const { return h_size_flags; }
    int64_t get_v_size_flags_int() const { return v_size_flags; }

    Vector2 position;
    Vector2 size;
    Vector2 custom_minimum_size;
    float anchors[4] = {0, 0, 0, 0};
    float offsets[4] = {0, 0, 0, 0};
    GrowDirection h_grow = GROW_DIRECTION_END;
    GrowDirection v_grow = GROW_DIRECTION_END;
    int64_t h_size_flags = SIZE_FILL;
    int64_t v_size_flags = SIZE_FILL;
    float stretch_ratio = 1.0f;
    float rotation = 0.0f;
    Vector2 scale = Vector2(1, 1);
    Vector2 pivot_offset;
    int32_t layout_mode = 0;
    int32_t anchors_layout_preset = -1;
    Vector2 last_minimum_size;
    bool minimum_size_update_queued = false;
    ObjectID layout_parent; // the Control parent told of changes; kept to tell it of the removal too

    // ---- theme
    friend struct internal::ThemeItemAccess;
    void propagate_theme_changed();
    void notify_theme_override_changed();
    Ref<RefCounted> theme; // a Theme, held by its base so this header needs only the forward declaration
    StringName theme_type_variation;
    std::vector<std::pair<StringName, Color>> color_overrides;
    std::vector<std::pair<StringName, int32_t>> constant_overrides;
    std::vector<std::pair<StringName, int32_t>> font_size_overrides;
    std::vector<std::pair<StringName, Ref<RefCounted>>> stylebox_overrides;
    std::vector<std::pair<StringName, Ref<RefCounted>>> font_overrides;

    FocusMode focus_mode = FOCUS_NONE;
    MouseFilter mouse_filter = MOUSE_FILTER_STOP;
    String tooltip_text;
};

} // namespace godot
