#include <godot_cpp/classes/popup.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

Popup::Popup() { start_hidden(); }

void Popup::_internal_visibility_changed() {
    if (!is_visible()) {
        emit_signal("popup_hide");
    }
}

void Popup::_bind_methods() { ClassDB::add_signal("Popup", MethodInfo("popup_hide")); }

} // namespace godot
