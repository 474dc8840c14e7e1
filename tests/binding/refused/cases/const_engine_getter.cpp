// Engine getters the binding layer declares non-const cannot be called on a
// const object.
#include <godot_cpp/classes/line_edit.hpp>

godot::String selection(const godot::LineEdit* edit) {
#ifdef REFUSED
    return edit->get_selected_text();
#else
    return const_cast<godot::LineEdit*>(edit)->get_selected_text();
#endif
}
