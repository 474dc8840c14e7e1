#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/property_info.hpp>

#include <type_traits>
#include <vector>

namespace godot {

struct MethodDefinition {
    StringName name;
    std::vector<StringName> args;

    MethodDefinition() = default;
    MethodDefinition(const char* p_name) : name(p_name) {}
    MethodDefinition(const StringName& p_name) : name(p_name) {}
};

template <typename... VarArgs>
MethodDefinition D_METHOD(StringName p_name, const VarArgs&... p_args) {
    MethodDefinition md(p_name);
    (md.args.push_back(StringName(p_args)), ...);
    return md;
}

namespace internal {

template <auto F1, auto F2>
struct same_function : std::false_type {};
template <auto F>
struct same_function<F, F> : std::true_type {};

// What the engine learns of a class when it is registered.
struct ClassRegistration {
    StringName name;
    StringName parent;
    Object* (*creator)() = nullptr;
    void (*bind_methods)() = nullptr;
    bool is_virtual = false;
    bool is_abstract = false;
    bool is_runtime = false;
    bool is_engine = false;
    bool overrides_process = false;
    bool overrides_physics_process = false;
    bool overrides_input = false;
    bool overrides_unhandled_input = false;
    bool overrides_shortcut_input = false;
    bool overrides_unhandled_key_input = false;
};

} // namespace internal

namespace internal {
struct ObjectRegistration;
}

class ClassDB {
    friend struct internal::ObjectRegistration;

public:
    template <typename T, bool is_abstract = false>
    static void register_class(bool p_virtual = false) {
        register_class_with<T, is_abstract>(p_virtual, false);
    }

    template <typename T>
    static void register_abstract_class() {
        register_class_with<T, true>(false, false);
    }

    // A class whose own code runs only in the running game: inside the editor
    // the engine keeps a placeholder of its engine base instead.
    template <typename T>
    static void register_runtime_class() {
        register_class_with<T, false>(false, true);
    }

    template <typename N, typename M, typename... VarArgs>
    static MethodBind* bind_method(N p_method_name, M p_method, VarArgs... p_default_args) {
        MethodDefinition definition = make_definition(p_method_name);
        MethodBind* bind = internal::create_method_bind(p_method);
        std::vector<Variant> defaults{Variant(p_default_args)...};
        return bind_methodfi(definition, bind, defaults);
    }

    template <typename N, typename M, typename... VarArgs>
    static MethodBind* bind_static_method(StringName p_class, N p_method_name, M p_method, VarArgs... p_default_args) {
        MethodDefinition definition = make_definition(p_method_name);
        MethodBind* bind = internal::create_static_method_bind(p_method);
        bind->set_instance_class(p_class);
        std::vector<Variant> defaults{Variant(p_default_args)...};
        return bind_methodfi(definition, bind, defaults);
    }

    static void add_signal(const StringName& p_class, const MethodInfo& p_signal);
    static void add_property(const StringName& p_class, const PropertyInfo& p_pinfo, const StringName& p_setter,
                             const StringName& p_getter, int p_index = -1);
    static void add_property_group(const StringName& p_class, const String& p_name, const String& p_prefix);
    static void add_property_subgroup(const StringName& p_class, const String& p_name, const String& p_prefix);
    static void bind_integer_constant(const StringName& p_class_name, const StringName& p_enum_name,
                                      const StringName& p_constant_name, int64_t p_constant_value,
                                      bool p_is_bitfield = false);

private:
    template <typename T, bool is_abstract>
    static void register_class_with(bool p_virtual, bool p_runtime) {
        static_assert(std::is_base_of_v<Object, T>, "only Object classes can be registered");
        static_assert(!std::is_same_v<T, typename T::parent_type>, "a class cannot derive from itself");
        // Compared as template arguments: a comparison of the two addresses is not
        // a constant expression under the sanitizers' null checks.
        static_assert(!internal::same_function<&T::_bind_methods, &T::parent_type::_bind_methods>::value,
                      "every registered class declares static void _bind_methods()");
        internal::ClassRegistration r;
        r.name = T::get_class_static();
        r.parent = T::get_parent_class_static();
        if constexpr (!is_abstract) {
            r.creator = []() -> Object* { return memnew(T); };
        }
        r.bind_methods = &T::_bind_methods;
        r.is_virtual = p_virtual;
        r.is_abstract = is_abstract;
        r.is_runtime = p_runtime;
        r.is_engine = T::_is_engine_class;
        if constexpr (!T::_is_engine_class) {
            T::initialize_class();
        }
        if constexpr (requires { &T::_process; }) {
            r.overrides_process = !internal::member_class<decltype(&T::_process)>::type::_is_engine_class;
        }
        if constexpr (requires { &T::_physics_process; }) {
            r.overrides_physics_process =
                !internal::member_class<decltype(&T::_physics_process)>::type::_is_engine_class;
        }
        if constexpr (requires { &T::_input; }) {
            r.overrides_input = !internal::member_class<decltype(&T::_input)>::type::_is_engine_class;
        }
        if constexpr (requires { &T::_unhandled_input; }) {
            r.overrides_unhandled_input =
                !internal::member_class<decltype(&T::_unhandled_input)>::type::_is_engine_class;
        }
        if constexpr (requires { &T::_shortcut_input; }) {
            r.overrides_shortcut_input = !internal::member_class<decltype(&T::_shortcut_input)>::type::_is_engine_class;
        }
        if constexpr (requires { &T::_unhandled_key_input; }) {
            r.overrides_unhandled_key_input =
                !internal::member_class<decltype(&T::_unhandled_key_input)>::type::_is_engine_class;
        }
        register_classfi(r);
    }

    static MethodDefinition make_definition(const MethodDefinition& p_definition) { return p_definition; }
    static MethodDefinition make_definition(const char* p_name) { return MethodDefinition(p_name); }
    static MethodDefinition make_definition(const StringName& p_name) { return MethodDefinition(p_name); }

    static void register_classfi(const internal::ClassRegistration& p_registration);
    static MethodBind* bind_methodfi(const MethodDefinition& p_definition, MethodBind* p_bind,
                                     const std::vector<Variant>& p_defaults);
};

} // namespace godot

#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
#define GDREGISTER_RUNTIME_CLASS(m_class) ::godot::ClassDB::register_runtime_class<m_class>();
