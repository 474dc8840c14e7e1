#pragma once

#include <godot_cpp/core/defs.hpp>

#include <new>
#include <type_traits>

namespace godot {

class Object;

namespace internal {

template <typename T>
T* post_initialize(T* p_object) {
    if constexpr (std::is_base_of_v<Object, T>) {
        p_object->_postinitialize();
    }
    return p_object;
}

} // namespace internal

// Frees an object made with memnew. For engine objects this first runs their
// pre-delete step (a node leaves its parent and frees its children).
template <typename T>
void memdelete(T* p_object) {
    if (p_object == nullptr) {
        return;
    }
    if constexpr (std::is_base_of_v<Object, T>) {
        if (!p_object->_predelete()) {
            return;
        }
    }
    delete p_object;
}

} // namespace godot

#define memnew(m_class) ::godot::internal::post_initialize(new m_class)
