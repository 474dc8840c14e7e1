#pragma once

#include <godot_cpp/variant/string_name.hpp>

#include <type_traits>

namespace godot {
class ClassDB;
namespace internal {
struct ClassAccess;
}
} // namespace godot

// Shared part of the class declaration of extension classes and of the engine's
// own classes in this stand-in.
#define GODOT_STANDIN_CLASS_COMMON(m_class, m_inherits, m_is_engine)                                                   \
private:                                                                                                               \
    friend class ::godot::ClassDB;                                                                                     \
    friend struct ::godot::internal::ClassAccess;                                                                      \
                                                                                                                       \
public:                                                                                                                \
    typedef m_class self_type;                                                                                         \
    typedef m_inherits parent_type;                                                                                    \
    static constexpr bool _is_engine_class = m_is_engine;                                                              \
    static ::godot::StringName& get_class_static() {                                                                   \
        static ::godot::StringName string_name = ::godot::StringName(#m_class);                                        \
        return string_name;                                                                                            \
    }                                                                                                                  \
    static ::godot::StringName get_parent_class_static() { return m_inherits::get_class_static(); }                    \
                                                                                                                       \
protected:                                                                                                             \
    const ::godot::StringName& _get_class_namev() const override { return m_class::get_class_static(); }               \
    void _notificationv(int p_what, bool p_reversed) override {                                                        \
        if (!p_reversed)                                                                                               \
            m_inherits::_notificationv(p_what, p_reversed);                                                            \
        if constexpr (std::is_same_v<decltype(&m_class::_notification), void (m_class::*)(int)>) {                     \
            m_class::_notification(p_what);                                                                            \
        }                                                                                                              \
        if (p_reversed)                                                                                                \
            m_inherits::_notificationv(p_what, p_reversed);                                                            \
    }                                                                                                                  \
                                                                                                                       \
private:

// Declares an extension class over its engine base. Ends in `private:`.
// initialize_class instantiates the engine's call wrappers of the virtual
// methods the class overrides wherever the class is declared, as the binding
// layer's macro does: their parameter types must be complete there.
#define GDCLASS(m_class, m_inherits)                                                                                   \
    GODOT_STANDIN_CLASS_COMMON(m_class, m_inherits, false)                                                             \
protected:                                                                                                             \
    template <typename T, typename B>                                                                                  \
    static void register_virtuals() {                                                                                  \
        m_inherits::register_virtuals<T, B>();                                                                         \
    }                                                                                                                  \
                                                                                                                       \
public:                                                                                                                \
    static void initialize_class() { m_inherits::register_virtuals<m_class, m_inherits>(); }                           \
                                                                                                                       \
private:

// Declares one of the engine's own classes (stand-in internal).
#define GODOT_STANDIN_ENGINE_CLASS(m_class, m_inherits) GODOT_STANDIN_CLASS_COMMON(m_class, m_inherits, true)
