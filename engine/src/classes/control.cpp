#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/check_button.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/font.hpp>
#include <godot_cpp/classes/h_slider.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/classes/progress_bar.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/classes/texture_button.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/theme.hpp>
#include <godot_cpp/classes/viewport.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "control_layout.hpp"
#include "default_theme.hpp"
#include "gui/gui_input.hpp"
#include "headless_internal.hpp"
#include "node_access.hpp"

#include <algorithm>
#include <cmath>

namespace godot {

Control::~Control() { internal::gui_control_removed(this); }

// ---- layout ------------------------------------------------------------------------------------------------------

namespace {

// The offsets of each side that a preset gives, as fractions of the parent's size: 0, 0.5 or 1.
float preset_anchor(Control::LayoutPreset p_preset, Side p_side) {
    using C = Control;
    const bool horizontal = p_side == SIDE_LEFT || p_side == SIDE_RIGHT;
    const bool begin_side = p_side == SIDE_LEFT || p_side == SIDE_TOP;
    switch (p_preset) {
    case C::PRESET_TOP_LEFT:
        return 0.0f;
    case C::PRESET_TOP_RIGHT:
        return horizontal ? 1.0f : 0.0f;
    case C::PRESET_BOTTOM_LEFT:
        return horizontal ? 0.0f : 1.0f;
    case C::PRESET_BOTTOM_RIGHT:
        return 1.0f;
    case C::PRESET_CENTER_LEFT:
        return horizontal ? 0.0f : 0.5f;
    case C::PRESET_CENTER_TOP:
        return horizontal ? 0.5f : 0.0f;
    case C::PRESET_CENTER_RIGHT:
        return horizontal ? 1.0f : 0.5f;
    case C::PRESET_CENTER_BOTTOM:
        return horizontal ? 0.5f : 1.0f;
    case C::PRESET_CENTER:
        return 0.5f;
    case C::PRESET_LEFT_WIDE:
        return horizontal ? 0.0f : (begin_side ? 0.0f : 1.0f);
    case C::PRESET_TOP_WIDE:
        return horizontal ? (begin_side ? 0.0f : 1.0f) : 0.0f;
    case C::PRESET_RIGHT_WIDE:
        return horizontal ? 1.0f : (begin_side ? 0.0f : 1.0f);
    case C::PRESET_BOTTOM_WIDE:
        return horizontal ? (begin_side ? 0.0f : 1.0f) : 1.0f;
    case C::PRESET_VCENTER_WIDE:
        return horizontal ? 0.5f : (begin_side ? 0.0f : 1.0f);
    case C::PRESET_HCENTER_WIDE:
        return horizontal ? (begin_side ? 0.0f : 1.0f) : 0.5f;
    case C::PRESET_FULL_RECT:
        return begin_side ? 0.0f : 1.0f;
    }
    return 0.0f;
}

} // namespace

void internal::ControlLayoutAccess::viewport_resized(Node* p_root) {
    std::vector<Control*> tops;
    std::vector<Node*> pending{p_root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        for (Node* child : NodeAccess::children(node)) {
            if (auto* control = Object::cast_to<Control>(child)) {
                if (Object::cast_to<Control>(node) == nullptr) {
                    tops.push_back(control);
                }
            } else if (Object::cast_to<Viewport>(child) == nullptr) {
                pending.push_back(child);
            }
        }
    }
    std::vector<ObjectID> ids;
    for (Control* c : tops) {
        ids.push_back(ObjectID(c->get_instance_id()));
    }
    for (ObjectID id : ids) {
        if (auto* control = Object::cast_to<Control>(object_db_get(id))) {
            control->apply_layout();
        }
    }
}

Control* Control::get_parent_control() const { return Object::cast_to<Control>(get_parent()); }

Rect2 Control::parent_anchorable_rect() const {
    if (!is_inside_tree()) {
        return Rect2();
    }
    if (const Control* parent = get_parent_control()) {
        return Rect2(Vector2(), parent->get_size());
    }
    if (const Viewport* viewport = get_viewport()) {
        return viewport->get_visible_rect();
    }
    return Rect2();
}

Vector2 Control::get_parent_area_size() const { return parent_anchorable_rect().size; }

void Control::apply_layout() {
    const Rect2 parent = parent_anchorable_rect();
    float edges[4];
    for (int i = 0; i < 4; ++i) {
        const float area = i % 2 == 0 ? parent.size.x : parent.size.y;
        edges[i] = offsets[i] + anchors[i] * area;
    }
    Vector2 new_position(edges[SIDE_LEFT], edges[SIDE_TOP]);
    Vector2 new_size(edges[SIDE_RIGHT] - edges[SIDE_LEFT], edges[SIDE_BOTTOM] - edges[SIDE_TOP]);
    // Below its minimum size a control grows by its grow direction.
    const Vector2 minimum = get_combined_minimum_size();
    if (minimum.x > new_size.x) {
        if (h_grow == GROW_DIRECTION_BEGIN) {
            new_position.x += new_size.x - minimum.x;
        } else if (h_grow == GROW_DIRECTION_BOTH) {
            new_position.x += 0.5f * (new_size.x - minimum.x);
        }
        new_size.x = minimum.x;
    }
    if (minimum.y > new_size.y) {
        if (v_grow == GROW_DIRECTION_BEGIN) {
            new_position.y += new_size.y - minimum.y;
        } else if (v_grow == GROW_DIRECTION_BOTH) {
            new_position.y += 0.5f * (new_size.y - minimum.y);
        }
        new_size.y = minimum.y;
    }
    const bool size_changed = new_size != size;
    const bool position_changed = new_position != position;
    position = new_position;
    size = new_size;
    if (!is_inside_tree() || (!size_changed && !position_changed)) {
        return;
    }
    ObjectID self(get_instance_id());
    if (size_changed) {
        notification(NOTIFICATION_RESIZED);
        if (internal::object_db_get(self) != this) {
            return;
        }
        internal::NodeAccess::for_each_child<Control>(this, [](Control* p_child) { p_child->apply_layout(); });
        if (internal::object_db_get(self) != this) {
            return;
        }
    }
    emit_signal("item_rect_changed");
}

void Control::compute_offsets_for(const Rect2& p_rect) {
    const Vector2 area = parent_anchorable_rect().size;
    offsets[SIDE_LEFT] = p_rect.position.x - anchors[SIDE_LEFT] * area.x;
    offsets[SIDE_TOP] = p_rect.position.y - anchors[SIDE_TOP] * area.y;
    offsets[SIDE_RIGHT] = p_rect.position.x + p_rect.size.x - anchors[SIDE_RIGHT] * area.x;
    offsets[SIDE_BOTTOM] = p_rect.position.y + p_rect.size.y - anchors[SIDE_BOTTOM] * area.y;
}

namespace {
// The anchors that keep the offsets while the control takes p_rect.
void compute_anchors_for(const Rect2& p_rect, const float* p_offsets, const Vector2& p_area, float* r_anchors) {
    if (p_area.x != 0) {
        r_anchors[SIDE_LEFT] = (p_rect.position.x - p_offsets[SIDE_LEFT]) / p_area.x;
        r_anchors[SIDE_RIGHT] = (p_rect.position.x + p_rect.size.x - p_offsets[SIDE_RIGHT]) / p_area.x;
    }
    if (p_area.y != 0) {
        r_anchors[SIDE_TOP] = (p_rect.position.y - p_offsets[SIDE_TOP]) / p_area.y;
        r_anchors[SIDE_BOTTOM] = (p_rect.position.y + p_rect.size.y - p_offsets[SIDE_BOTTOM]) / p_area.y;
    }
}
} // namespace

void Control::set_position(const Vector2& p_position, bool p_keep_offsets) {
    const Rect2 rect(p_position, size);
    if (p_keep_offsets) {
        compute_anchors_for(rect, offsets, parent_anchorable_rect().size, anchors);
    } else {
        compute_offsets_for(rect);
    }
    apply_layout();
}

void Control::set_size(const Vector2& p_size, bool p_keep_offsets) {
    const Vector2 minimum = get_combined_minimum_size();
    const Rect2 rect(position, Vector2(std::max(p_size.x, minimum.x), std::max(p_size.y, minimum.y)));
    if (p_keep_offsets) {
        compute_anchors_for(rect, offsets, parent_anchorable_rect().size, anchors);
    } else {
        compute_offsets_for(rect);
    }
    apply_layout();
}

void Control::set_rect_internal(const Rect2& p_rect) {
    set_position(p_rect.position);
    set_size(p_rect.size);
}

Vector2 Control::get_global_position() const {
    Vector2 global = position;
    for (const Control* c = get_parent_control(); c != nullptr; c = c->get_parent_control()) {
        global += c->get_position();
    }
    return global;
}

void Control::set_global_position(const Vector2& p_position, bool p_keep_offsets) {
    const Control* parent = get_parent_control();
    set_position(parent != nullptr ? p_position - parent->get_global_position() : p_position, p_keep_offsets);
}

void Control::set_custom_minimum_size(const Vector2& p_size) {
    if (p_size == custom_minimum_size) {
        return;
    }
    custom_minimum_size = p_size;
    update_minimum_size();
}

Vector2 Control::get_minimum_size() const { return engine_minimum_size(); }

Vector2 Control::get_combined_minimum_size() const {
    const Vector2 own = get_minimum_size();
    return Vector2(std::max(own.x, custom_minimum_size.x), std::max(own.y, custom_minimum_size.y));
}

// As the engine: the new minimum size takes effect at the next deferred flush, once however often it changed.
void Control::update_minimum_size() {
    if (!is_inside_tree() || !is_visible_in_tree() || minimum_size_update_queued) {
        return;
    }
    minimum_size_update_queued = true;
    internal::push_deferred_native(ObjectID(get_instance_id()), [this] { apply_minimum_size_change(); });
}

void Control::apply_minimum_size_change() {
    minimum_size_update_queued = false;
    const Vector2 minimum = get_combined_minimum_size();
    if (minimum == last_minimum_size) {
        return;
    }
    last_minimum_size = minimum;
    ObjectID self(get_instance_id());
    apply_layout();
    if (internal::object_db_get(self) != this) {
        return;
    }
    emit_signal("minimum_size_changed");
    if (internal::object_db_get(self) == this) {
        notify_layout_parent();
    }
}

void Control::notify_layout_parent() {
    if (auto* parent = Object::cast_to<Control>(internal::object_db_get(layout_parent))) {
        parent->layout_child_changed();
    }
}

void Control::set_anchor(Side p_side, float p_anchor, bool p_keep_offset, bool p_push_opposite_anchor) {
    ERR_FAIL_INDEX(static_cast<int>(p_side), 4);
    const Rect2 parent = parent_anchorable_rect();
    const bool horizontal = p_side == SIDE_LEFT || p_side == SIDE_RIGHT;
    const float range = horizontal ? parent.size.x : parent.size.y;
    const int opposite = (p_side + 2) % 4;
    const float previous_edge = offsets[p_side] + anchors[p_side] * range;
    const float previous_opposite_edge = offsets[opposite] + anchors[opposite] * range;
    anchors[p_side] = p_anchor;
    const bool begin_side = p_side == SIDE_LEFT || p_side == SIDE_TOP;
    if ((begin_side && anchors[p_side] > anchors[opposite]) || (!begin_side && anchors[p_side] < anchors[opposite])) {
        if (p_push_opposite_anchor) {
            anchors[opposite] = anchors[p_side];
        } else {
            anchors[p_side] = anchors[opposite];
        }
    }
    if (!p_keep_offset) {
        offsets[p_side] = previous_edge - anchors[p_side] * range;
        if (p_push_opposite_anchor) {
            offsets[opposite] = previous_opposite_edge - anchors[opposite] * range;
        }
    }
    if (is_inside_tree()) {
        apply_layout();
    }
}

void Control::set_offset(Side p_side, float p_offset) {
    ERR_FAIL_INDEX(static_cast<int>(p_side), 4);
    if (offsets[p_side] == p_offset) {
        return;
    }
    offsets[p_side] = p_offset;
    apply_layout();
}

void Control::set_anchor_and_offset(Side p_side, float p_anchor, float p_offset, bool p_push_opposite_anchor) {
    set_anchor(p_side, p_anchor, false, p_push_opposite_anchor);
    set_offset(p_side, p_offset);
}

void Control::set_begin(const Vector2& p_point) {
    offsets[SIDE_LEFT] = p_point.x;
    offsets[SIDE_TOP] = p_point.y;
    apply_layout();
}

void Control::set_end(const Vector2& p_point) {
    offsets[SIDE_RIGHT] = p_point.x;
    offsets[SIDE_BOTTOM] = p_point.y;
    apply_layout();
}

void Control::set_anchors_preset(LayoutPreset p_preset, bool p_keep_offsets) {
    ERR_FAIL_INDEX(static_cast<int>(p_preset), 16);
    for (Side side : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) {
        set_anchor(side, preset_anchor(p_preset, side), p_keep_offsets);
    }
}

// The offsets that put the control, at its minimum size or its present size by p_resize_mode, where the preset
// says, p_margin inside the parent's edges.
void Control::set_offsets_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int32_t p_margin) {
    ERR_FAIL_INDEX(static_cast<int>(p_preset), 16);
    ERR_FAIL_INDEX(static_cast<int>(p_resize_mode), 4);
    const Vector2 minimum = get_minimum_size();
    Vector2 new_size = size;
    if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_HEIGHT) {
        new_size.x = minimum.x;
    }
    if (p_resize_mode == PRESET_MODE_MINSIZE || p_resize_mode == PRESET_MODE_KEEP_WIDTH) {
        new_size.y = minimum.y;
    }
    const Rect2 parent = parent_anchorable_rect();
    const float margin = static_cast<float>(p_margin);
    for (Side side : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) {
        const bool horizontal = side == SIDE_LEFT || side == SIDE_RIGHT;
        const bool begin_side = side == SIDE_LEFT || side == SIDE_TOP;
        const float area = horizontal ? parent.size.x : parent.size.y;
        const float origin = horizontal ? parent.position.x : parent.position.y;
        const float extent = horizontal ? new_size.x : new_size.y;
        const float place = preset_anchor(p_preset, side);
        float edge = 0.0f;
        if (place == 0.5f) {
            edge = begin_side ? -extent / 2 : extent / 2;
        } else if (begin_side) {
            // The begin edge sits at the parent's begin, or one size before the parent's end.
            edge = place == 0.0f ? margin : -extent - margin;
        } else {
            // The end edge sits at the parent's end, or one size after the parent's begin.
            edge = place == 1.0f ? -margin : extent + margin;
        }
        offsets[side] = area * (place - anchors[side]) + edge + origin;
    }
    apply_layout();
}

void Control::set_anchors_and_offsets_preset(LayoutPreset p_preset, LayoutPresetMode p_resize_mode, int32_t p_margin) {
    set_anchors_preset(p_preset);
    set_offsets_preset(p_preset, p_resize_mode, p_margin);
}

// Scenes store the preset before the anchors and offsets it gave; those that differ from the defaults follow.
void Control::set_anchors_layout_preset(int32_t p_preset) {
    anchors_layout_preset = p_preset;
    if (p_preset < 0 || p_preset > PRESET_FULL_RECT) {
        return;
    }
    set_anchors_and_offsets_preset(static_cast<LayoutPreset>(p_preset));
}

void Control::set_h_grow_direction(GrowDirection p_direction) {
    ERR_FAIL_INDEX(static_cast<int>(p_direction), 3);
    if (h_grow == p_direction) {
        return;
    }
    h_grow = p_direction;
    apply_layout();
}

void Control::set_v_grow_direction(GrowDirection p_direction) {
    ERR_FAIL_INDEX(static_cast<int>(p_direction), 3);
    if (v_grow == p_direction) {
        return;
    }
    v_grow = p_direction;
    apply_layout();
}

void Control::set_h_size_flags(BitField<SizeFlags> p_flags) {
    if (h_size_flags == static_cast<int64_t>(p_flags)) {
        return;
    }
    h_size_flags = p_flags;
    emit_signal("size_flags_changed");
    notify_layout_parent();
}

void Control::set_v_size_flags(BitField<SizeFlags> p_flags) {
    if (v_size_flags == static_cast<int64_t>(p_flags)) {
        return;
    }
    v_size_flags = p_flags;
    emit_signal("size_flags_changed");
    notify_layout_parent();
}

void Control::set_stretch_ratio(float p_ratio) {
    if (stretch_ratio == p_ratio) {
        return;
    }
    stretch_ratio = p_ratio;
    emit_signal("size_flags_changed");
    notify_layout_parent();
}

void Control::set_rotation_degrees(float p_degrees) { rotation = Math::deg_to_rad(p_degrees); }

float Control::get_rotation_degrees() const { return rotation * 180.0f / static_cast<float>(Math::PI); }

// ---- theme -------------------------------------------------------------------------------------------------------

struct internal::ThemeItemAccess {
    // The types a look-up tries, in order: the variation and the control's class with its bases up to Control, or
    // only the type asked for when it names another.
    static std::vector<StringName> types_of(const Control* p_control, const StringName& p_theme_type,
                                            bool& r_use_overrides) {
        const internal::ClassInfo* info = internal::class_of(p_control);
        const StringName own_class = info != nullptr ? info->registration.name : Control::get_class_static();
        std::vector<StringName> types;
        r_use_overrides = p_theme_type == StringName() || p_theme_type == own_class ||
                          p_theme_type == p_control->theme_type_variation;
        if (!r_use_overrides) {
            types.push_back(p_theme_type);
            return types;
        }
        if (p_control->theme_type_variation != StringName()) {
            types.push_back(p_control->theme_type_variation);
        }
        for (const internal::ClassInfo* c = info; c != nullptr; c = c->parent) {
            types.push_back(c->registration.name);
            if (c->registration.name == Control::get_class_static()) {
                break;
            }
        }
        return types;
    }

    template <typename T, typename Has, typename Get>
    static bool find(const Control* p_control, const StringName& p_name, const std::vector<StringName>& p_types,
                     Has p_has, Get p_get, T& r_value) {
        auto search = [&](const Theme* p_theme) {
            for (const StringName& type : p_types) {
                if ((p_theme->*p_has)(p_name, type)) {
                    r_value = (p_theme->*p_get)(p_name, type);
                    return true;
                }
            }
            return false;
        };
        for (const Control* c = p_control; c != nullptr; c = c->get_parent_control()) {
            if (const auto* theme = Object::cast_to<Theme>(c->theme.ptr())) {
                if (search(theme)) {
                    return true;
                }
            }
        }
        return search(internal::default_theme());
    }

    // An override kept as its base reference, handed out as the item's own type.
    template <typename T>
    static void assign(T& r_value, const T& p_override) {
        r_value = p_override;
    }

    template <typename T>
    static void assign(Ref<T>& r_value, const Ref<RefCounted>& p_override) {
        r_value = Ref<T>(Object::cast_to<T>(p_override.ptr()));
    }

    // An item for the control: its own override when the look-up is for its own types, else the nearest theme's,
    // else the default theme's. False when none of them has it.
    template <typename T, typename O, typename Has, typename Get>
    static bool lookup(const Control* p_control, const std::vector<std::pair<StringName, O>>& p_overrides,
                       const StringName& p_name, const StringName& p_theme_type, Has p_has, Get p_get, T& r_value) {
        bool use_overrides = false;
        const std::vector<StringName> types = types_of(p_control, p_theme_type, use_overrides);
        if (use_overrides) {
            if (const O* v = override_of(p_overrides, p_name)) {
                assign(r_value, *v);
                return true;
            }
        }
        return find(p_control, p_name, types, p_has, p_get, r_value);
    }

    template <typename T, typename O, typename Has, typename Get>
    static T get(const Control* p_control, const std::vector<std::pair<StringName, O>>& p_overrides,
                 const StringName& p_name, const StringName& p_theme_type, Has p_has, Get p_get) {
        T value{};
        lookup(p_control, p_overrides, p_name, p_theme_type, p_has, p_get, value);
        return value;
    }

    template <typename T, typename O, typename Has, typename Get>
    static bool has(const Control* p_control, const std::vector<std::pair<StringName, O>>& p_overrides,
                    const StringName& p_name, const StringName& p_theme_type, Has p_has, Get p_get) {
        T value{};
        return lookup(p_control, p_overrides, p_name, p_theme_type, p_has, p_get, value);
    }

    template <typename T>
    static const T* override_of(const std::vector<std::pair<StringName, T>>& p_list, const StringName& p_name) {
        for (const auto& [name, value] : p_list) {
            if (name == p_name) {
                return &value;
            }
        }
        return nullptr;
    }

    template <typename T>
    static void set_override(Control* p_control, std::vector<std::pair<StringName, T>>& p_list,
                             const StringName& p_name, const T& p_value) {
        for (auto& [name, value] : p_list) {
            if (name == p_name) {
                value = p_value;
                p_control->notify_theme_override_changed();
                return;
            }
        }
        p_list.emplace_back(p_name, p_value);
        p_control->notify_theme_override_changed();
    }

    template <typename T>
    static void remove_override(Control* p_control, std::vector<std::pair<StringName, T>>& p_list,
                                const StringName& p_name) {
        auto it = std::remove_if(p_list.begin(), p_list.end(), [&](const auto& p) { return p.first == p_name; });
        if (it != p_list.end()) {
            p_list.erase(it, p_list.end());
            p_control->notify_theme_override_changed();
        }
    }

    // "theme_override_colors/font_color" and its kin, as scenes store a control's overrides.
    static bool set_property(Object* p_object, const StringName& p_property, const Variant& p_value) {
        auto* control = Object::cast_to<Control>(p_object);
        const String property(p_property);
        if (control == nullptr || !property.begins_with("theme_override_")) {
            return false;
        }
        const int64_t slash = property.find("/");
        if (slash < 0) {
            return false;
        }
        const String kind = property.substr(0, slash);
        const StringName name(property.substr(slash + 1));
        const bool clear = p_value.get_type() == Variant::NIL;
        if (kind == "theme_override_colors") {
            clear ? control->remove_theme_color_override(name) : control->add_theme_color_override(name, p_value);
        } else if (kind == "theme_override_constants") {
            clear ? control->remove_theme_constant_override(name)
                  : control->add_theme_constant_override(name, static_cast<int32_t>(static_cast<int64_t>(p_value)));
        } else if (kind == "theme_override_font_sizes") {
            clear ? control->remove_theme_font_size_override(name)
                  : control->add_theme_font_size_override(name, static_cast<int32_t>(static_cast<int64_t>(p_value)));
        } else if (kind == "theme_override_styles") {
            clear ? control->remove_theme_stylebox_override(name)
                  : control->add_theme_stylebox_override(name, Ref<StyleBox>(p_value));
        } else if (kind == "theme_override_fonts") {
            clear ? control->remove_theme_font_override(name)
                  : control->add_theme_font_override(name, Ref<Font>(p_value));
        } else if (kind == "theme_override_icons") {
            // Icons are not kept: the headless engine draws none.
        } else {
            return false;
        }
        return true;
    }

    template <typename T>
    static bool read(const std::vector<std::pair<StringName, T>>& p_list, const StringName& p_name, Variant& r_value) {
        if (const T* v = override_of(p_list, p_name)) {
            r_value = *v;
            return true;
        }
        return false;
    }

    static bool get_property(const Object* p_object, const StringName& p_property, Variant& r_value) {
        const auto* control = Object::cast_to<Control>(p_object);
        const String property(p_property);
        if (control == nullptr || !property.begins_with("theme_override_")) {
            return false;
        }
        const int64_t slash = property.find("/");
        if (slash < 0) {
            return false;
        }
        const String kind = property.substr(0, slash);
        const StringName name(property.substr(slash + 1));
        if (kind == "theme_override_colors") {
            return read(control->color_overrides, name, r_value);
        }
        if (kind == "theme_override_constants") {
            return read(control->constant_overrides, name, r_value);
        }
        if (kind == "theme_override_font_sizes") {
            return read(control->font_size_overrides, name, r_value);
        }
        if (kind == "theme_override_styles") {
            return read(control->stylebox_overrides, name, r_value);
        }
        if (kind == "theme_override_fonts") {
            return read(control->font_overrides, name, r_value);
        }
        return false;
    }
};

void Control::set_theme(const Ref<Theme>& p_theme) {
    if (theme.ptr() == p_theme.ptr()) {
        return;
    }
    theme = Ref<RefCounted>(p_theme.ptr());
    if (is_inside_tree()) {
        propagate_theme_changed();
    }
}

Ref<Theme> Control::get_theme() const { return Ref<Theme>(Object::cast_to<Theme>(theme.ptr())); }

void Control::set_theme_type_variation(const StringName& p_theme_type) {
    if (theme_type_variation == p_theme_type) {
        return;
    }
    theme_type_variation = p_theme_type;
    if (is_inside_tree()) {
        notification(NOTIFICATION_THEME_CHANGED);
    }
}

void Control::propagate_theme_changed() {
    ObjectID self(get_instance_id());
    notification(NOTIFICATION_THEME_CHANGED);
    if (internal::object_db_get(self) != this) {
        return;
    }
    internal::NodeAccess::for_each_child<Control>(this, [](Control* p_child) { p_child->propagate_theme_changed(); });
}

void Control::notify_theme_override_changed() {
    if (is_inside_tree()) {
        notification(NOTIFICATION_THEME_CHANGED);
    }
}

void Control::add_theme_color_override(const StringName& p_name, const Color& p_color) {
    internal::ThemeItemAccess::set_override(this, color_overrides, p_name, p_color);
}

void Control::add_theme_constant_override(const StringName& p_name, int32_t p_constant) {
    internal::ThemeItemAccess::set_override(this, constant_overrides, p_name, p_constant);
}

void Control::add_theme_font_size_override(const StringName& p_name, int32_t p_font_size) {
    internal::ThemeItemAccess::set_override(this, font_size_overrides, p_name, p_font_size);
}

void Control::add_theme_stylebox_override(const StringName& p_name, const Ref<StyleBox>& p_stylebox) {
    if (p_stylebox.is_null()) {
        remove_theme_stylebox_override(p_name);
        return;
    }
    internal::ThemeItemAccess::set_override(this, stylebox_overrides, p_name, Ref<RefCounted>(p_stylebox.ptr()));
}

void Control::add_theme_font_override(const StringName& p_name, const Ref<Font>& p_font) {
    if (p_font.is_null()) {
        remove_theme_font_override(p_name);
        return;
    }
    internal::ThemeItemAccess::set_override(this, font_overrides, p_name, Ref<RefCounted>(p_font.ptr()));
}

void Control::remove_theme_color_override(const StringName& p_name) {
    internal::ThemeItemAccess::remove_override(this, color_overrides, p_name);
}

void Control::remove_theme_constant_override(const StringName& p_name) {
    internal::ThemeItemAccess::remove_override(this, constant_overrides, p_name);
}

void Control::remove_theme_font_size_override(const StringName& p_name) {
    internal::ThemeItemAccess::remove_override(this, font_size_overrides, p_name);
}

void Control::remove_theme_stylebox_override(const StringName& p_name) {
    internal::ThemeItemAccess::remove_override(this, stylebox_overrides, p_name);
}

void Control::remove_theme_font_override(const StringName& p_name) {
    internal::ThemeItemAccess::remove_override(this, font_overrides, p_name);
}

bool Control::has_theme_font_override(const StringName& p_name) const {
    return internal::ThemeItemAccess::override_of(font_overrides, p_name) != nullptr;
}

bool Control::has_theme_color_override(const StringName& p_name) const {
    return internal::ThemeItemAccess::override_of(color_overrides, p_name) != nullptr;
}

bool Control::has_theme_constant_override(const StringName& p_name) const {
    return internal::ThemeItemAccess::override_of(constant_overrides, p_name) != nullptr;
}

bool Control::has_theme_font_size_override(const StringName& p_name) const {
    return internal::ThemeItemAccess::override_of(font_size_overrides, p_name) != nullptr;
}

bool Control::has_theme_stylebox_override(const StringName& p_name) const {
    return internal::ThemeItemAccess::override_of(stylebox_overrides, p_name) != nullptr;
}

Color Control::get_theme_color(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::get<Color>(this, color_overrides, p_name, p_theme_type, &Theme::has_color,
                                                 &Theme::get_color);
}

int32_t Control::get_theme_constant(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::get<int32_t>(this, constant_overrides, p_name, p_theme_type, &Theme::has_constant,
                                                   &Theme::get_constant);
}

int32_t Control::get_theme_font_size(const StringName& p_name, const StringName& p_theme_type) const {
    int32_t value = 0;
    if (internal::ThemeItemAccess::lookup(this, font_size_overrides, p_name, p_theme_type, &Theme::has_font_size,
                                          &Theme::get_font_size, value)) {
        return value;
    }
    return get_theme_default_font_size();
}

Ref<StyleBox> Control::get_theme_stylebox(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::get<Ref<StyleBox>>(this, stylebox_overrides, p_name, p_theme_type,
                                                         &Theme::has_stylebox, &Theme::get_stylebox);
}

Ref<Font> Control::get_theme_font(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::get<Ref<Font>>(this, font_overrides, p_name, p_theme_type, &Theme::has_font,
                                                     &Theme::get_font);
}

bool Control::has_theme_font(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::has<Ref<Font>>(this, font_overrides, p_name, p_theme_type, &Theme::has_font,
                                                     &Theme::get_font);
}

bool Control::has_theme_color(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::has<Color>(this, color_overrides, p_name, p_theme_type, &Theme::has_color,
                                                 &Theme::get_color);
}

bool Control::has_theme_constant(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::has<int32_t>(this, constant_overrides, p_name, p_theme_type, &Theme::has_constant,
                                                   &Theme::get_constant);
}

bool Control::has_theme_font_size(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::has<int32_t>(this, font_size_overrides, p_name, p_theme_type,
                                                   &Theme::has_font_size, &Theme::get_font_size);
}

bool Control::has_theme_stylebox(const StringName& p_name, const StringName& p_theme_type) const {
    return internal::ThemeItemAccess::has<Ref<StyleBox>>(this, stylebox_overrides, p_name, p_theme_type,
                                                         &Theme::has_stylebox, &Theme::get_stylebox);
}

// The nearest theme that sets a default font size, then the default theme's.
int32_t Control::get_theme_default_font_size() const {
    for (const Control* c = this; c != nullptr; c = c->get_parent_control()) {
        if (const auto* own = Object::cast_to<Theme>(c->theme.ptr()); own != nullptr && own->has_default_font_size()) {
            return own->get_default_font_size();
        }
    }
    const Theme* fallback = internal::default_theme();
    return fallback->has_default_font_size() ? fallback->get_default_font_size() : internal::FALLBACK_FONT_SIZE;
}

// ---- notifications -----------------------------------------------------------------------------------------------

void Control::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_PARENTED:
        if (Control* parent = get_parent_control()) {
            layout_parent = ObjectID(parent->get_instance_id());
            parent->layout_child_changed();
        }
        break;
    case NOTIFICATION_UNPARENTED:
        notify_layout_parent();
        layout_parent = ObjectID();
        break;
    case NOTIFICATION_MOVED_IN_PARENT:
        notify_layout_parent();
        break;
    case NOTIFICATION_ENTER_TREE:
        notification(NOTIFICATION_THEME_CHANGED);
        apply_layout();
        last_minimum_size = get_combined_minimum_size();
        break;
    case NOTIFICATION_VISIBILITY_CHANGED:
        if (is_visible_in_tree()) {
            update_minimum_size();
        }
        notify_layout_parent();
        break;
    case NOTIFICATION_RESIZED:
        emit_signal("resized");
        layout_self_changed();
        break;
    case NOTIFICATION_THEME_CHANGED:
        emit_signal("theme_changed");
        update_minimum_size();
        layout_self_changed();
        break;
    default:
        break;
    }
}

// ---- focus -------------------------------------------------------------------------------------------------------

void Control::set_focus_mode(FocusMode p_mode) {
    focus_mode = p_mode;
    if (p_mode == FOCUS_NONE && has_focus()) {
        release_focus();
    }
}

void Control::grab_focus() {
    ERR_FAIL_COND(!is_inside_tree());
    ERR_FAIL_COND_MSG(focus_mode == FOCUS_NONE,
                      "This control can't grab focus. Use set_focus_mode() and set_mouse_filter() to allow a control "
                      "to get focus.");
    take_focus(false);
}

void Control::take_focus(bool p_by_click) {
    internal::GuiState& gui = internal::gui_state();
    ObjectID self(get_instance_id());
    if (gui.focus_owner == self) {
        return;
    }
    if (Control* previous = internal::gui_focus_owner()) {
        previous->release_focus();
        if (internal::object_db_get(self) != this || !is_inside_tree()) {
            return; // a handler of focus_exited freed or removed this control
        }
    }
    gui.focus_owner = self;
    _internal_focus_entered(p_by_click);
    emit_signal("focus_entered");
    if (Viewport* viewport = get_viewport(); viewport != nullptr && internal::object_db_get(self) == this) {
        viewport->emit_signal("gui_focus_changed", this);
    }
}

void Control::release_focus() {
    internal::GuiState& gui = internal::gui_state();
    if (gui.focus_owner != ObjectID(get_instance_id())) {
        return;
    }
    gui.focus_owner = ObjectID();
    _internal_focus_exited();
    emit_signal("focus_exited");
}

bool Control::has_focus() const { return internal::gui_state().focus_owner == ObjectID(get_instance_id()); }

void Control::accept_event() {
    if (Viewport* viewport = get_viewport()) {
        viewport->set_input_as_handled();
    }
}

void Control::_gui_input(const Ref<InputEvent>&) {}

void Control::_internal_exit_tree() { internal::gui_control_removed(this); }

void Control::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_position", "position", "keep_offsets"), &Control::set_position, false);
    ClassDB::bind_method(D_METHOD("get_position"), &Control::get_position);
    ClassDB::bind_method(D_METHOD("set_size", "size", "keep_offsets"), &Control::set_size, false);
    ClassDB::bind_method(D_METHOD("get_size"), &Control::get_size);
    ClassDB::bind_method(D_METHOD("set_custom_minimum_size", "size"), &Control::set_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("get_custom_minimum_size"), &Control::get_custom_minimum_size);
    ClassDB::bind_method(D_METHOD("set_focus_mode", "mode"), &Control::set_focus_mode);
    ClassDB::bind_method(D_METHOD("get_focus_mode"), &Control::get_focus_mode);
    ClassDB::bind_method(D_METHOD("set_mouse_filter", "filter"), &Control::set_mouse_filter);
    ClassDB::bind_method(D_METHOD("get_mouse_filter"), &Control::get_mouse_filter);
    ClassDB::bind_method(D_METHOD("set_tooltip_text", "hint"), &Control::set_tooltip_text);
    ClassDB::bind_method(D_METHOD("get_tooltip_text"), &Control::get_tooltip_text);
    ClassDB::bind_method(D_METHOD("grab_focus"), &Control::grab_focus);
    ClassDB::bind_method(D_METHOD("release_focus"), &Control::release_focus);
    ClassDB::bind_method(D_METHOD("has_focus"), &Control::has_focus);
    ClassDB::bind_method(D_METHOD("accept_event"), &Control::accept_event);
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "size"), "set_size", "get_size");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "custom_minimum_size"), "set_custom_minimum_size",
                          "get_custom_minimum_size");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "focus_mode"), "set_focus_mode", "get_focus_mode");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "mouse_filter"), "set_mouse_filter",
                          "get_mouse_filter");
    ClassDB::add_property("Control", PropertyInfo(Variant::STRING, "tooltip_text"), "set_tooltip_text",
                          "get_tooltip_text");
    ClassDB::add_signal("Control", MethodInfo("resized"));
    ClassDB::add_signal("Control", MethodInfo("focus_entered"));
    ClassDB::add_signal("Control", MethodInfo("focus_exited"));
    ClassDB::add_signal("Control", MethodInfo("gui_input", PropertyInfo(Variant::OBJECT, "event")));
    ClassDB::add_signal("Control", MethodInfo("mouse_entered"));
    ClassDB::add_signal("Control", MethodInfo("mouse_exited"));

    // ---- layout
    ClassDB::bind_method(D_METHOD("set_global_position", "position", "keep_offsets"), &Control::set_global_position,
                         false);
    ClassDB::bind_method(D_METHOD("get_global_position"), &Control::get_global_position);
    ClassDB::bind_method(D_METHOD("get_rect"), &Control::get_rect);
    ClassDB::bind_method(D_METHOD("get_global_rect"), &Control::get_global_rect);
    ClassDB::bind_method(D_METHOD("get_minimum_size"), &Control::get_minimum_size);
    ClassDB::bind_method(D_METHOD("get_combined_minimum_size"), &Control::get_combined_minimum_size);
    ClassDB::bind_method(D_METHOD("update_minimum_size"), &Control::update_minimum_size);
    ClassDB::bind_method(D_METHOD("set_anchor", "side", "anchor", "keep_offset", "push_opposite_anchor"),
                         &Control::set_anchor, false, true);
    ClassDB::bind_method(D_METHOD("get_anchor", "side"), &Control::get_anchor);
    ClassDB::bind_method(D_METHOD("set_offset", "side", "offset"), &Control::set_offset);
    ClassDB::bind_method(D_METHOD("get_offset", "offset"), &Control::get_offset);
    ClassDB::bind_method(D_METHOD("set_anchor_and_offset", "side", "anchor", "offset", "push_opposite_anchor"),
                         &Control::set_anchor_and_offset, false);
    ClassDB::bind_method(D_METHOD("set_begin", "position"), &Control::set_begin);
    ClassDB::bind_method(D_METHOD("get_begin"), &Control::get_begin);
    ClassDB::bind_method(D_METHOD("set_end", "position"), &Control::set_end);
    ClassDB::bind_method(D_METHOD("get_end"), &Control::get_end);
    ClassDB::bind_method(D_METHOD("set_anchors_preset", "preset", "keep_offsets"), &Control::set_anchors_preset, false);
    ClassDB::bind_method(D_METHOD("set_offsets_preset", "preset", "resize_mode", "margin"),
                         &Control::set_offsets_preset, PRESET_MODE_MINSIZE, 0);
    ClassDB::bind_method(D_METHOD("set_anchors_and_offsets_preset", "preset", "resize_mode", "margin"),
                         &Control::set_anchors_and_offsets_preset, PRESET_MODE_MINSIZE, 0);
    ClassDB::bind_method(D_METHOD("set_h_grow_direction", "direction"), &Control::set_h_grow_direction);
    ClassDB::bind_method(D_METHOD("get_h_grow_direction"), &Control::get_h_grow_direction);
    ClassDB::bind_method(D_METHOD("set_v_grow_direction", "direction"), &Control::set_v_grow_direction);
    ClassDB::bind_method(D_METHOD("get_v_grow_direction"), &Control::get_v_grow_direction);
    ClassDB::bind_method(D_METHOD("set_h_size_flags", "flags"), &Control::set_h_size_flags_int);
    ClassDB::bind_method(D_METHOD("get_h_size_flags"), &Control::get_h_size_flags_int);
    ClassDB::bind_method(D_METHOD("set_v_size_flags", "flags"), &Control::set_v_size_flags_int);
    ClassDB::bind_method(D_METHOD("get_v_size_flags"), &Control::get_v_size_flags_int);
    ClassDB::bind_method(D_METHOD("set_stretch_ratio", "ratio"), &Control::set_stretch_ratio);
    ClassDB::bind_method(D_METHOD("get_stretch_ratio"), &Control::get_stretch_ratio);
    ClassDB::bind_method(D_METHOD("set_rotation", "radians"), &Control::set_rotation);
    ClassDB::bind_method(D_METHOD("get_rotation"), &Control::get_rotation);
    ClassDB::bind_method(D_METHOD("set_rotation_degrees", "degrees"), &Control::set_rotation_degrees);
    ClassDB::bind_method(D_METHOD("get_rotation_degrees"), &Control::get_rotation_degrees);
    ClassDB::bind_method(D_METHOD("set_scale", "scale"), &Control::set_scale);
    ClassDB::bind_method(D_METHOD("get_scale"), &Control::get_scale);
    ClassDB::bind_method(D_METHOD("set_pivot_offset", "pivot_offset"), &Control::set_pivot_offset);
    ClassDB::bind_method(D_METHOD("get_pivot_offset"), &Control::get_pivot_offset);
    ClassDB::bind_method(D_METHOD("get_parent_control"), &Control::get_parent_control);
    ClassDB::bind_method(D_METHOD("get_parent_area_size"), &Control::get_parent_area_size);
    ClassDB::bind_method(D_METHOD("_set_layout_mode", "mode"), &Control::set_layout_mode);
    ClassDB::bind_method(D_METHOD("_get_layout_mode"), &Control::get_layout_mode);
    ClassDB::bind_method(D_METHOD("_set_anchors_layout_preset", "preset"), &Control::set_anchors_layout_preset);
    ClassDB::bind_method(D_METHOD("_get_anchors_layout_preset"), &Control::get_anchors_layout_preset);
    ClassDB::bind_method(D_METHOD("_set_anchor_left", "anchor"), &Control::set_anchor_left);
    ClassDB::bind_method(D_METHOD("_set_anchor_top", "anchor"), &Control::set_anchor_top);
    ClassDB::bind_method(D_METHOD("_set_anchor_right", "anchor"), &Control::set_anchor_right);
    ClassDB::bind_method(D_METHOD("_set_anchor_bottom", "anchor"), &Control::set_anchor_bottom);
    ClassDB::bind_method(D_METHOD("_get_anchor_left"), &Control::get_anchor_left);
    ClassDB::bind_method(D_METHOD("_get_anchor_top"), &Control::get_anchor_top);
    ClassDB::bind_method(D_METHOD("_get_anchor_right"), &Control::get_anchor_right);
    ClassDB::bind_method(D_METHOD("_get_anchor_bottom"), &Control::get_anchor_bottom);
    ClassDB::bind_method(D_METHOD("_set_offset_left", "offset"), &Control::set_offset_left);
    ClassDB::bind_method(D_METHOD("_set_offset_top", "offset"), &Control::set_offset_top);
    ClassDB::bind_method(D_METHOD("_set_offset_right", "offset"), &Control::set_offset_right);
    ClassDB::bind_method(D_METHOD("_set_offset_bottom", "offset"), &Control::set_offset_bottom);
    ClassDB::bind_method(D_METHOD("_get_offset_left"), &Control::get_offset_left);
    ClassDB::bind_method(D_METHOD("_get_offset_top"), &Control::get_offset_top);
    ClassDB::bind_method(D_METHOD("_get_offset_right"), &Control::get_offset_right);
    ClassDB::bind_method(D_METHOD("_get_offset_bottom"), &Control::get_offset_bottom);
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "layout_mode"), "_set_layout_mode", "_get_layout_mode");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "anchors_preset"), "_set_anchors_layout_preset",
                          "_get_anchors_layout_preset");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "anchor_left"), "_set_anchor_left",
                          "_get_anchor_left");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "anchor_top"), "_set_anchor_top", "_get_anchor_top");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "anchor_right"), "_set_anchor_right",
                          "_get_anchor_right");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "anchor_bottom"), "_set_anchor_bottom",
                          "_get_anchor_bottom");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "offset_left"), "_set_offset_left",
                          "_get_offset_left");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "offset_top"), "_set_offset_top", "_get_offset_top");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "offset_right"), "_set_offset_right",
                          "_get_offset_right");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "offset_bottom"), "_set_offset_bottom",
                          "_get_offset_bottom");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "grow_horizontal"), "set_h_grow_direction",
                          "get_h_grow_direction");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "grow_vertical"), "set_v_grow_direction",
                          "get_v_grow_direction");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "size_flags_horizontal"), "set_h_size_flags",
                          "get_h_size_flags");
    ClassDB::add_property("Control", PropertyInfo(Variant::INT, "size_flags_vertical"), "set_v_size_flags",
                          "get_v_size_flags");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "size_flags_stretch_ratio"), "set_stretch_ratio",
                          "get_stretch_ratio");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "rotation"), "set_rotation", "get_rotation");
    ClassDB::add_property("Control", PropertyInfo(Variant::FLOAT, "rotation_degrees"), "set_rotation_degrees",
                          "get_rotation_degrees");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
    ClassDB::add_property("Control", PropertyInfo(Variant::VECTOR2, "pivot_offset"), "set_pivot_offset",
                          "get_pivot_offset");
    ClassDB::add_signal("Control", MethodInfo("minimum_size_changed"));
    ClassDB::add_signal("Control", MethodInfo("size_flags_changed"));

    // ---- theme
    ClassDB::bind_method(D_METHOD("set_theme", "theme"), &Control::set_theme);
    ClassDB::bind_method(D_METHOD("get_theme"), &Control::get_theme);
    ClassDB::bind_method(D_METHOD("set_theme_type_variation", "theme_type"), &Control::set_theme_type_variation);
    ClassDB::bind_method(D_METHOD("get_theme_type_variation"), &Control::get_theme_type_variation);
    ClassDB::bind_method(D_METHOD("add_theme_color_override", "name", "color"), &Control::add_theme_color_override);
    ClassDB::bind_method(D_METHOD("add_theme_constant_override", "name", "constant"),
                         &Control::add_theme_constant_override);
    ClassDB::bind_method(D_METHOD("add_theme_font_size_override", "name", "font_size"),
                         &Control::add_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("add_theme_stylebox_override", "name", "stylebox"),
                         &Control::add_theme_stylebox_override);
    ClassDB::bind_method(D_METHOD("add_theme_font_override", "name", "font"), &Control::add_theme_font_override);
    ClassDB::bind_method(D_METHOD("remove_theme_font_override", "name"), &Control::remove_theme_font_override);
    ClassDB::bind_method(D_METHOD("has_theme_font_override", "name"), &Control::has_theme_font_override);
    ClassDB::bind_method(D_METHOD("get_theme_font", "name", "theme_type"), &Control::get_theme_font, StringName());
    ClassDB::bind_method(D_METHOD("has_theme_font", "name", "theme_type"), &Control::has_theme_font, StringName());
    ClassDB::bind_method(D_METHOD("remove_theme_color_override", "name"), &Control::remove_theme_color_override);
    ClassDB::bind_method(D_METHOD("remove_theme_constant_override", "name"), &Control::remove_theme_constant_override);
    ClassDB::bind_method(D_METHOD("remove_theme_font_size_override", "name"),
                         &Control::remove_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("remove_theme_stylebox_override", "name"), &Control::remove_theme_stylebox_override);
    ClassDB::bind_method(D_METHOD("has_theme_color_override", "name"), &Control::has_theme_color_override);
    ClassDB::bind_method(D_METHOD("has_theme_constant_override", "name"), &Control::has_theme_constant_override);
    ClassDB::bind_method(D_METHOD("has_theme_font_size_override", "name"), &Control::has_theme_font_size_override);
    ClassDB::bind_method(D_METHOD("has_theme_stylebox_override", "name"), &Control::has_theme_stylebox_override);
    ClassDB::bind_method(D_METHOD("get_theme_color", "name", "theme_type"), &Control::get_theme_color, StringName());
    ClassDB::bind_method(D_METHOD("get_theme_constant", "name", "theme_type"), &Control::get_theme_constant,
                         StringName());
    ClassDB::bind_method(D_METHOD("get_theme_font_size", "name", "theme_type"), &Control::get_theme_font_size,
                         StringName());
    ClassDB::bind_method(D_METHOD("get_theme_stylebox", "name", "theme_type"), &Control::get_theme_stylebox,
                         StringName());
    ClassDB::bind_method(D_METHOD("has_theme_color", "name", "theme_type"), &Control::has_theme_color, StringName());
    ClassDB::bind_method(D_METHOD("has_theme_constant", "name", "theme_type"), &Control::has_theme_constant,
                         StringName());
    ClassDB::bind_method(D_METHOD("has_theme_font_size", "name", "theme_type"), &Control::has_theme_font_size,
                         StringName());
    ClassDB::bind_method(D_METHOD("has_theme_stylebox", "name", "theme_type"), &Control::has_theme_stylebox,
                         StringName());
    ClassDB::bind_method(D_METHOD("get_theme_default_font_size"), &Control::get_theme_default_font_size);
    ClassDB::add_property("Control", PropertyInfo(Variant::OBJECT, "theme"), "set_theme", "get_theme");
    ClassDB::add_property("Control", PropertyInfo(Variant::STRING_NAME, "theme_type_variation"),
                          "set_theme_type_variation", "get_theme_type_variation");
    ClassDB::add_signal("Control", MethodInfo("theme_changed"));
    internal::add_dynamic_property_handler("Control", &internal::ThemeItemAccess::set_property,
                                           &internal::ThemeItemAccess::get_property);
}

// CanvasItem, Control and the controls, bases first; the popups after Window (a core class).
void internal::register_control_classes() {
    ClassDB::register_class<CanvasItem>(true);
    ClassDB::register_class<Control>();
    ClassDB::register_class<Label>();
    ClassDB::register_class<Range>();
    ClassDB::register_abstract_class<Slider>();
    ClassDB::register_class<HSlider>();
    ClassDB::register_class<ProgressBar>();
    ClassDB::register_abstract_class<BaseButton>();
    ClassDB::register_class<Button>();
    ClassDB::register_class<CheckButton>();
    ClassDB::register_class<TextureButton>();
    ClassDB::register_class<OptionButton>();
    ClassDB::register_class<LineEdit>();
    ClassDB::register_class<ItemList>();
    ClassDB::register_class<Popup>();
    ClassDB::register_class<PopupMenu>();
    // ---- layout
    internal::register_layout_classes();
}

} // namespace godot
