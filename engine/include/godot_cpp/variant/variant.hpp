#pragma once

#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_array_base.hpp>
#include <godot_cpp/variant/rect2.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <cstddef>
#include <string>
#include <type_traits>
#include <variant>

namespace godot {

class Object;

namespace internal {
// An object held by a Variant: the pointer and the id it had, so that a freed
// object reads back as null. A Variant keeps a reference-counted object alive.
class VariantObjectSlot {
public:
    VariantObjectSlot() = default;
    explicit VariantObjectSlot(const Object* p_object);
    VariantObjectSlot(const VariantObjectSlot& p_other);
    VariantObjectSlot& operator=(const VariantObjectSlot& p_other);
    ~VariantObjectSlot();

    Object* get() const;
    ObjectID id() const { return object_id; }
    bool operator==(const VariantObjectSlot& p_other) const { return object_id == p_other.object_id; }

private:
    void acquire();
    void release();
    Object* object = nullptr;
    ObjectID object_id;
    bool counted = false;
};
} // namespace internal

class Variant {
public:
    enum Type {
        NIL,
        BOOL,
        INT,
        FLOAT,
        STRING,
        VECTOR2,
        VECTOR2I,
        RECT2,
        RECT2I,
        VECTOR3,
        VECTOR3I,
        TRANSFORM2D,
        VECTOR4,
        VECTOR4I,
        PLANE,
        QUATERNION,
        AABB,
        BASIS,
        TRANSFORM3D,
        PROJECTION,
        COLOR,
        STRING_NAME,
        NODE_PATH,
        RID,
        OBJECT,
        CALLABLE,
        SIGNAL,
        DICTIONARY,
        ARRAY,
        PACKED_BYTE_ARRAY,
        PACKED_INT32_ARRAY,
        PACKED_INT64_ARRAY,
        PACKED_FLOAT32_ARRAY,
        PACKED_FLOAT64_ARRAY,
        PACKED_STRING_ARRAY,
        PACKED_VECTOR2_ARRAY,
        PACKED_VECTOR3_ARRAY,
        PACKED_COLOR_ARRAY,
        PACKED_VECTOR4_ARRAY,
        VARIANT_MAX
    };

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool p_value) : value(p_value) {}
    Variant(signed char p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(short p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(int p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(long p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(long long p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(unsigned char p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(unsigned short p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(unsigned int p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(unsigned long p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(unsigned long long p_value) : value(static_cast<int64_t>(p_value)) {}
    Variant(float p_value) : value(static_cast<double>(p_value)) {}
    Variant(double p_value) : value(p_value) {}
    Variant(const char* p_latin1) : value(String(p_latin1)) {}
    Variant(const char32_t* p_utf32) : value(String(p_utf32)) {}
    Variant(const String& p_value) : value(p_value) {}
    Variant(const StringName& p_value) : value(p_value) {}
    Variant(const NodePath& p_value) : value(p_value) {}
    Variant(const Vector2& p_value) : value(p_value) {}
    Variant(const Vector3& p_value) : value(p_value) {}
    Variant(const Color& p_value) : value(p_value) {}
    Variant(const Rect2& p_value) : value(p_value) {}
    Variant(const Basis& p_value) : value(p_value) {}
    Variant(const Transform3D& p_value) : value(p_value) {}
    Variant(const Object* p_object);
    Variant(const Callable& p_value) : value(p_value) {}
    Variant(const Dictionary& p_value) : value(p_value) {}
    Variant(const Array& p_value) : value(p_value) {}
    Variant(const PackedByteArray& p_value) : value(p_value) {}
    Variant(const PackedInt32Array& p_value) : value(p_value) {}
    Variant(const PackedInt64Array& p_value) : value(p_value) {}
    Variant(const PackedFloat32Array& p_value) : value(p_value) {}
    Variant(const PackedFloat64Array& p_value) : value(p_value) {}
    Variant(const PackedStringArray& p_value) : value(p_value) {}
    Variant(const PackedVector2Array& p_value) : value(p_value) {}
    Variant(const PackedVector3Array& p_value) : value(p_value) {}
    Variant(const PackedColorArray& p_value) : value(p_value) {}
    template <typename E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    Variant(E p_value) : value(static_cast<int64_t>(p_value)) {}

    // The engine has no Variant of a standard string or of a single char.
    Variant(const std::string&) = delete;
    Variant(char) = delete;

    Type get_type() const;
    static String get_type_name(Type p_type);

    operator bool() const;
    operator signed char() const { return static_cast<signed char>(operator int64_t()); }
    operator short() const { return static_cast<short>(operator int64_t()); }
    operator int() const { return static_cast<int>(operator int64_t()); }
    operator long() const;
    operator long long() const { return static_cast<long long>(operator long()); }
    operator unsigned char() const { return static_cast<unsigned char>(operator int64_t()); }
    operator unsigned short() const { return static_cast<unsigned short>(operator int64_t()); }
    operator unsigned int() const { return static_cast<unsigned int>(operator int64_t()); }
    operator unsigned long() const { return static_cast<unsigned long>(operator int64_t()); }
    operator unsigned long long() const { return static_cast<unsigned long long>(operator int64_t()); }
    operator double() const;
    operator float() const { return static_cast<float>(operator double()); }
    operator String() const;
    operator StringName() const;
    operator NodePath() const;
    operator Vector2() const;
    operator Vector3() const;
    operator Color() const;
    operator Rect2() const;
    operator Basis() const;
    operator Transform3D() const;
    operator Object*() const;
    operator ObjectID() const;
    operator Callable() const;
    operator Dictionary() const;
    operator Array() const;
    operator PackedByteArray() const;
    operator PackedInt32Array() const;
    operator PackedInt64Array() const;
    operator PackedFloat32Array() const;
    operator PackedFloat64Array() const;
    operator PackedStringArray() const;
    operator PackedVector2Array() const;
    operator PackedVector3Array() const;
    operator PackedColorArray() const;

    bool operator==(const Variant& p_other) const;
    bool operator!=(const Variant& p_other) const { return !(*this == p_other); }

    bool booleanize() const { return operator bool(); }
    String stringify() const;
    uint32_t hash() const;
    // Whether a value of type p_from may be passed where p_to is expected without
    // loss of meaning (the engine's check for arguments of calls).
    static bool can_convert_strict(Type p_from, Type p_to);

private:
    using Storage =
        std::variant<std::monostate, bool, int64_t, double, String, Vector2, Rect2, Vector3, Color, StringName,
                     NodePath, internal::VariantObjectSlot, Callable, Dictionary, Array, PackedByteArray,
                     PackedInt32Array, PackedInt64Array, PackedFloat32Array, PackedFloat64Array, PackedStringArray,
                     PackedVector2Array, PackedVector3Array, PackedColorArray, Basis, Transform3D>;
    Storage value;
};

template <typename... Args>
Variant Callable::call(const Args&... p_args) const {
    Variant args[sizeof...(Args) + 1] = {Variant(p_args)..., Variant()};
    const Variant* argptrs[sizeof...(Args) + 1];
    for (size_t i = 0; i < sizeof...(Args); ++i) {
        argptrs[i] = &args[i];
    }
    Variant ret;
    GDExtensionCallError error;
    callp(argptrs, static_cast<int>(sizeof...(Args)), ret, error);
    return ret;
}

namespace internal {
void callable_call_deferred(const Callable& p_callable, const Variant* p_args, int p_argcount);
}

template <typename... Args>
void Callable::call_deferred(const Args&... p_args) const {
    Variant args[sizeof...(Args) + 1] = {Variant(p_args)..., Variant()};
    internal::callable_call_deferred(*this, args, static_cast<int>(sizeof...(Args)));
}

} // namespace godot
