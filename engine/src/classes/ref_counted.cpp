#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

bool RefCounted::init_ref() { return reference(); }

bool RefCounted::reference() {
    refcount.fetch_add(1);
    return true;
}

bool RefCounted::unreference() { return refcount.fetch_sub(1) == 1; }

void RefCounted::_bind_methods() {}

} // namespace godot
