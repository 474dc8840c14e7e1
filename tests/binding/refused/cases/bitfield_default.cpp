// The binding layer's BitField is made from a value only.
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/type_info.hpp>

int64_t left_button() {
#ifdef REFUSED
    godot::BitField<godot::MouseButtonMask> mask;
#else
    godot::BitField<godot::MouseButtonMask> mask = 0;
#endif
    mask.set_flag(godot::MOUSE_BUTTON_MASK_LEFT);
    return mask;
}
