#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/type_info.hpp>

#include <type_traits>

namespace godot {

// An owning reference to a reference-counted object.
template <typename T>
class Ref {
    static_assert(std::is_base_of_v<RefCounted, T>, "Ref<T> holds reference-counted classes only");

public:
    Ref() = default;
    Ref(T* p_object) { assign(p_object); }
    Ref(const Ref& p_other) { assign(p_other.reference); }
    Ref(Ref&& p_other) noexcept : reference(p_other.reference) { p_other.reference = nullptr; }
    template <typename U>
    Ref(const Ref<U>& p_other) {
        assign(Object::cast_to<T>(p_other.ptr()));
    }
    Ref(const Variant& p_variant) { assign(Object::cast_to<T>(static_cast<Object*>(p_variant))); }
    ~Ref() { unref(); }

    Ref& operator=(const Ref& p_other) {
        if (this != &p_other) {
            T* previous = reference;
            reference = nullptr;
            assign(p_other.reference);
            release(previous);
        }
        return *this;
    }
    Ref& operator=(Ref&& p_other) noexcept {
        if (this != &p_other) {
            unref();
            reference = p_other.reference;
            p_other.reference = nullptr;
        }
        return *this;
    }
    template <typename U>
    Ref& operator=(const Ref<U>& p_other) {
        T* previous = reference;
        reference = nullptr;
        assign(Object::cast_to<T>(p_other.ptr()));
        release(previous);
        return *this;
    }

    T* ptr() const { return reference; }
    T* operator->() const { return reference; }
    T* operator*() const { return reference; }
    bool is_valid() const { return reference != nullptr; }
    bool is_null() const { return reference == nullptr; }
    void unref() {
        release(reference);
        reference = nullptr;
    }
    void instantiate() {
        unref();
        assign(memnew(T));
    }
    operator Variant() const { return Variant(static_cast<const Object*>(reference)); }
    bool operator==(const T* p_other) const { return reference == p_other; }
    bool operator!=(const T* p_other) const { return reference != p_other; }
    bool operator==(const Ref& p_other) const { return reference == p_other.reference; }
    bool operator!=(const Ref& p_other) const { return reference != p_other.reference; }

private:
    void assign(T* p_object) {
        if (p_object != nullptr && p_object->reference()) {
            reference = p_object;
        }
    }
    static void release(T* p_object) {
        if (p_object != nullptr && p_object->unreference()) {
            memdelete(p_object);
        }
    }
    T* reference = nullptr;
};

namespace internal {
template <typename T>
struct VariantCaster<Ref<T>> {
    static Ref<T> cast(const Variant& p_variant) { return Ref<T>(Object::cast_to<T>(static_cast<Object*>(p_variant))); }
};
} // namespace internal

} // namespace godot
