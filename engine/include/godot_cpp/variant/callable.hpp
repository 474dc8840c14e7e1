#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

class Object;
class Variant;
class Array;

// A method of an object, named by its bound name. Calls reach only methods bound
// with ClassDB::bind_method; a callable whose object was freed is not valid.
class Callable {
public:
    Callable() = default;
    Callable(Object* p_object, const StringName& p_method);

    Object* get_object() const;
    ObjectID get_object_id() const { return object; }
    StringName get_method() const { return method; }
    bool is_null() const { return object.is_null() || method.is_empty(); }
    bool is_standard() const { return true; }
    bool is_custom() const { return false; }
    // The object is alive and has a bound method of that name.
    bool is_valid() const;

    Variant callv(const Array& p_arguments) const;
    template <typename... Args>
    Variant call(const Args&... p_args) const;
    template <typename... Args>
    void call_deferred(const Args&... p_args) const;

    bool operator==(const Callable& p_other) const { return object == p_other.object && method == p_other.method; }
    bool operator!=(const Callable& p_other) const { return !(*this == p_other); }

private:
    // Calls with an argument list; reports failures through r_error.
    void callp(const Variant** p_args, int p_argcount, Variant& r_return, GDExtensionCallError& r_error) const;

    ObjectID object;
    StringName method;
};

} // namespace godot

#include <godot_cpp/variant/variant.hpp>
