#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <type_traits>

namespace godot {

class Object;
class RefCounted;

// A set of flags of an enum, as bit masks (MouseButtonMask, ...).
template <typename T>
class BitField {
public:
    BitField(int64_t p_value) : value(p_value) {}
    operator int64_t() const { return value; }
    operator Variant() const { return value; }
    bool has_flag(T p_flag) const { return (value & static_cast<int64_t>(p_flag)) != 0; }
    void set_flag(T p_flag) { value |= static_cast<int64_t>(p_flag); }
    void clear_flag(T p_flag) { value &= ~static_cast<int64_t>(p_flag); }

private:
    int64_t value = 0;
};

template <typename T>
class Ref;

namespace internal {

template <typename T>
struct is_ref : std::false_type {};
template <typename T>
struct is_ref<Ref<T>> : std::true_type {
    using element = T;
};

template <typename T>
struct is_typed_array : std::false_type {};
template <typename T>
struct is_typed_array<TypedArray<T>> : std::true_type {};

template <typename T>
using bare_t = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename T>
constexpr bool is_object_pointer_v =
    std::is_pointer_v<T> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>;

// The types the engine can pass to and from a bound method.
template <typename T>
constexpr bool is_bindable_v = [] {
    using U = bare_t<T>;
    if constexpr (std::is_same_v<U, bool> || std::is_same_v<U, float> || std::is_same_v<U, double>) {
        return true;
    } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, wchar_t> || std::is_same_v<U, char8_t> ||
                         std::is_same_v<U, char16_t> || std::is_same_v<U, char32_t>) {
        return false;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return true;
    } else if constexpr (is_object_pointer_v<U>) {
        return true;
    } else if constexpr (is_ref<U>::value || is_typed_array<U>::value) {
        return true;
    } else {
        return std::is_same_v<U, Variant> || std::is_same_v<U, String> || std::is_same_v<U, StringName> ||
               std::is_same_v<U, NodePath> || std::is_same_v<U, Vector2> || std::is_same_v<U, Vector3> ||
               std::is_same_v<U, Color> || std::is_same_v<U, Rect2> || std::is_same_v<U, Callable> ||
               std::is_same_v<U, Basis> || std::is_same_v<U, Transform3D> || std::is_same_v<U, Array> ||
               std::is_same_v<U, Dictionary> || std::is_same_v<U, PackedByteArray> ||
               std::is_same_v<U, PackedInt32Array> || std::is_same_v<U, PackedInt64Array> ||
               std::is_same_v<U, PackedFloat32Array> || std::is_same_v<U, PackedFloat64Array> ||
               std::is_same_v<U, PackedStringArray> || std::is_same_v<U, PackedVector2Array> ||
               std::is_same_v<U, PackedVector3Array> || std::is_same_v<U, PackedColorArray>;
    }
}();

template <typename T>
constexpr Variant::Type variant_type_of() {
    using U = bare_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return Variant::BOOL;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        return Variant::INT;
    } else if constexpr (std::is_floating_point_v<U>) {
        return Variant::FLOAT;
    } else if constexpr (std::is_same_v<U, String>) {
        return Variant::STRING;
    } else if constexpr (std::is_same_v<U, StringName>) {
        return Variant::STRING_NAME;
    } else if constexpr (std::is_same_v<U, NodePath>) {
        return Variant::NODE_PATH;
    } else if constexpr (std::is_same_v<U, Vector2>) {
        return Variant::VECTOR2;
    } else if constexpr (std::is_same_v<U, Vector3>) {
        return Variant::VECTOR3;
    } else if constexpr (std::is_same_v<U, Color>) {
        return Variant::COLOR;
    } else if constexpr (std::is_same_v<U, Rect2>) {
        return Variant::RECT2;
    } else if constexpr (std::is_same_v<U, Basis>) {
        return Variant::BASIS;
    } else if constexpr (std::is_same_v<U, Transform3D>) {
        return Variant::TRANSFORM3D;
    } else if constexpr (std::is_same_v<U, Callable>) {
        return Variant::CALLABLE;
    } else if constexpr (std::is_same_v<U, Dictionary>) {
        return Variant::DICTIONARY;
    } else if constexpr (std::is_same_v<U, Array> || is_typed_array<U>::value) {
        return Variant::ARRAY;
    } else if constexpr (std::is_same_v<U, PackedByteArray>) {
        return Variant::PACKED_BYTE_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedInt32Array>) {
        return Variant::PACKED_INT32_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedInt64Array>) {
        return Variant::PACKED_INT64_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedFloat32Array>) {
        return Variant::PACKED_FLOAT32_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedFloat64Array>) {
        return Variant::PACKED_FLOAT64_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedStringArray>) {
        return Variant::PACKED_STRING_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedVector2Array>) {
        return Variant::PACKED_VECTOR2_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedVector3Array>) {
        return Variant::PACKED_VECTOR3_ARRAY;
    } else if constexpr (std::is_same_v<U, PackedColorArray>) {
        return Variant::PACKED_COLOR_ARRAY;
    } else if constexpr (is_object_pointer_v<U> || is_ref<U>::value) {
        return Variant::OBJECT;
    } else {
        return Variant::NIL;
    }
}

// Converts a call argument to a parameter type.
template <typename T, typename Enable = void>
struct VariantCaster {
    static T cast(const Variant& p_variant) { return p_variant; }
};

template <typename T>
struct VariantCaster<T, std::enable_if_t<std::is_enum_v<T>>> {
    static T cast(const Variant& p_variant) { return static_cast<T>(static_cast<int64_t>(p_variant)); }
};

template <typename T>
struct VariantCaster<T, std::enable_if_t<is_object_pointer_v<T>>> {
    static T cast(const Variant& p_variant) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        return dynamic_cast<Pointee*>(static_cast<Object*>(p_variant));
    }
};

template <typename T>
struct VariantCaster<TypedArray<T>> {
    static TypedArray<T> cast(const Variant& p_variant) { return TypedArray<T>(static_cast<Array>(p_variant)); }
};

// Whether an argument of an object type can be passed where T is expected.
template <typename T>
bool object_argument_matches(const Variant& p_variant) {
    using U = bare_t<T>;
    if constexpr (is_object_pointer_v<U>) {
        Object* object = p_variant;
        using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
        return object == nullptr || dynamic_cast<Pointee*>(object) != nullptr;
    } else if constexpr (is_ref<U>::value) {
        Object* object = p_variant;
        return object == nullptr || dynamic_cast<typename is_ref<U>::element*>(object) != nullptr;
    } else {
        return true;
    }
}

template <typename M>
struct member_class;
template <typename C, typename R, typename... A>
struct member_class<R (C::*)(A...)> {
    using type = C;
};
template <typename C, typename R, typename... A>
struct member_class<R (C::*)(A...) const> {
    using type = C;
};

} // namespace internal
} // namespace godot
