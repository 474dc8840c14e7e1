#pragma once

#include <cstdint>

namespace godot {
class InputEvent;
class Node;
class Node3D;
class PackedByteArray;
class String;
struct Vector3;
template <typename T>
class Ref;
} // namespace godot

// Gives every bound method the name it is registered under, and under which every
// Callable and deferred call that targets it is built: the compiler's full
// signature text of the resolver instance for that member, for example
//
//   "static constexpr const char* FunctionNameResolver::resolve() [with T = HomeScreen;
//    void (T::* Method)() const = &HomeScreen::on_play_clicked]"
//
// Registration and connection both go through resolve<T, &T::member>(), so they
// always agree. One overload exists per member signature in use; add one for a
// new signature (spelling engine types with godot:: and fixed-width integers).
struct FunctionNameResolver {
    template <typename T, void (T::*Method)()>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)() const>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(godot::Node3D*)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(godot::Node*)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, godot::Vector3)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, float)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, int32_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, int64_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, int64_t, bool)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int64_t, int64_t, int32_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(int32_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(bool)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(float)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(const godot::String&)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(const godot::PackedByteArray&)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(const godot::Ref<godot::InputEvent>&)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
    template <typename T, void (T::*Method)(const godot::Node*, const godot::Ref<godot::InputEvent>&, int64_t)>
    static constexpr const char* resolve() {
        return __PRETTY_FUNCTION__;
    }
};
