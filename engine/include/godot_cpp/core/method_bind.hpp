#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/type_info.hpp>

#include <utility>
#include <vector>

namespace godot {

// One method bound for the engine: its name, its arguments and the call
// that converts Variants to the member's parameter types.
class MethodBind {
public:
    virtual ~MethodBind() = default;

    const StringName& get_name() const { return name; }
    const StringName& get_instance_class() const { return instance_class; }
    int get_argument_count() const { return static_cast<int>(argument_types.size()); }
    const std::vector<StringName>& get_argument_names() const { return argument_names; }
    const std::vector<Variant::Type>& get_argument_types() const { return argument_types; }
    Variant::Type get_return_type() const { return return_type; }
    bool is_const() const { return const_method; }
    bool is_static() const { return static_method; }
    bool has_return() const { return return_type != Variant::NIL || returns_variant; }

    // Calls the member on p_object with p_args. More arguments than the member
    // declares refuse the call (GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS).
    virtual Variant call(Object* p_object, const Variant** p_args, int p_argcount,
                         GDExtensionCallError& r_error) const = 0;

    // Stand-in internals.
    void set_name(const StringName& p_name) { name = p_name; }
    void set_instance_class(const StringName& p_class) { instance_class = p_class; }
    void set_argument_names(std::vector<StringName> p_names) { argument_names = std::move(p_names); }
    void set_default_arguments(std::vector<Variant> p_defaults) { default_arguments = std::move(p_defaults); }
    const std::vector<Variant>& get_default_arguments() const { return default_arguments; }

protected:
    // Records the parameter and result types; only types the engine can pass
    // compile.
    template <typename R, typename... P>
    void describe_signature();

    StringName name;
    StringName instance_class;
    std::vector<StringName> argument_names;
    std::vector<Variant::Type> argument_types;
    std::vector<Variant> default_arguments; // for the trailing parameters
    Variant::Type return_type = Variant::NIL;
    bool returns_variant = false;
    bool const_method = false;
    bool static_method = false;
};

template <typename R, typename... P>
void MethodBind::describe_signature() {
    static_assert((internal::is_bindable_v<P> && ...), "a bound method takes only types the engine can pass");
    static_assert(std::is_void_v<R> || internal::is_bindable_v<R>,
                  "a bound method returns only types the engine can pass");
    argument_types = {internal::variant_type_of<P>()...};
    if constexpr (!std::is_void_v<R>) {
        return_type = internal::variant_type_of<R>();
        returns_variant = std::is_same_v<internal::bare_t<R>, Variant>;
    }
}

namespace internal {

bool check_call_arguments(const MethodBind& p_bind, const Variant** p_args, int p_argcount,
                          GDExtensionCallError& r_error);

// The argument list completed with the method's default values for missing
// trailing arguments.
class CompletedArguments {
public:
    CompletedArguments(const MethodBind& p_bind, const Variant** p_args, int p_argcount);
    const Variant** args() { return pointers.data(); }
    int count() const { return static_cast<int>(pointers.size()); }

private:
    std::vector<const Variant*> pointers;
};

// The index of the first object argument of a class the parameter does not
// take, or -1.
template <typename... P, size_t... I>
int object_argument_mismatch(const Variant** p_args, std::index_sequence<I...>) {
    int mismatch = -1;
    ((mismatch < 0 && !object_argument_matches<P>(*p_args[I]) ? mismatch = static_cast<int>(I) : 0), ...);
    return mismatch;
}

template <typename R, typename F, typename... P, size_t... I>
Variant invoke_with_variants(F&& p_function, const Variant** p_args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        p_function(VariantCaster<bare_t<P>>::cast(*p_args[I])...);
        return Variant();
    } else {
        return Variant(p_function(VariantCaster<bare_t<P>>::cast(*p_args[I])...));
    }
}

template <typename T, typename R, bool Const, typename... P>
class MethodBindT : public MethodBind {
public:
    using Method = std::conditional_t<Const, R (T::*)(P...) const, R (T::*)(P...)>;

    explicit MethodBindT(Method p_method) : method(p_method) {
        describe_signature<R, P...>();
        const_method = Const;
    }

    Variant call(Object* p_object, const Variant** p_args, int p_argcount,
                 GDExtensionCallError& r_error) const override {
        r_error = {GDEXTENSION_CALL_OK, 0, 0};
        T* instance = dynamic_cast<T*>(p_object);
        if (instance == nullptr) {
            r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
            return Variant();
        }
        CompletedArguments completed(*this, p_args, p_argcount);
        if (!check_call_arguments(*this, completed.args(), completed.count(), r_error)) {
            return Variant();
        }
        const int mismatch = object_argument_mismatch<P...>(completed.args(), std::index_sequence_for<P...>{});
        if (mismatch >= 0) {
            r_error = {GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, mismatch, static_cast<int32_t>(Variant::OBJECT)};
            return Variant();
        }
        return invoke_with_variants<R, decltype(bound(instance)), P...>(bound(instance), completed.args(),
                                                                        std::index_sequence_for<P...>{});
    }

private:
    auto bound(T* p_instance) const {
        return [p_instance, this](auto&&... p_values) -> R {
            return (p_instance->*method)(std::forward<decltype(p_values)>(p_values)...);
        };
    }

    Method method;
};

template <typename R, typename... P>
class StaticMethodBindT : public MethodBind {
public:
    using Function = R (*)(P...);

    explicit StaticMethodBindT(Function p_function) : function(p_function) {
        describe_signature<R, P...>();
        static_method = true;
    }

    Variant call(Object*, const Variant** p_args, int p_argcount, GDExtensionCallError& r_error) const override {
        r_error = {GDEXTENSION_CALL_OK, 0, 0};
        CompletedArguments completed(*this, p_args, p_argcount);
        if (!check_call_arguments(*this, completed.args(), completed.count(), r_error)) {
            return Variant();
        }
        return invoke_with_variants<R, const Function&, P...>(function, completed.args(),
                                                              std::index_sequence_for<P...>{});
    }

private:
    Function function;
};

template <typename T, typename R, typename... P>
MethodBind* create_method_bind(R (T::*p_method)(P...)) {
    return new MethodBindT<T, R, false, P...>(p_method);
}

template <typename T, typename R, typename... P>
MethodBind* create_method_bind(R (T::*p_method)(P...) const) {
    return new MethodBindT<T, R, true, P...>(p_method);
}

template <typename R, typename... P>
MethodBind* create_static_method_bind(R (*p_function)(P...)) {
    return new StaticMethodBindT<R, P...>(p_function);
}

// The engine calls an extension class's override of one of its virtual methods
// through a wrapper that converts the engine's values to the parameter types
// and the result back. The binding layer instantiates that wrapper wherever the
// class is declared (its class macro lists the overridden virtuals), so every
// parameter and result type must be complete there: a Ref<T> or a T* needs T's
// definition, a forward declaration does not do.
template <typename T, typename R, bool Const, typename... P>
void instantiate_virtual_call() {
    using Method = std::conditional_t<Const, R (T::*)(P...) const, R (T::*)(P...)>;
    [[maybe_unused]] auto call = [](T* p_instance, Method p_method, const Variant** p_args) -> Variant {
        auto bound = [p_instance, p_method](auto&&... p_values) -> R {
            return (p_instance->*p_method)(std::forward<decltype(p_values)>(p_values)...);
        };
        return invoke_with_variants<R, decltype(bound)&, P...>(bound, p_args, std::index_sequence_for<P...>{});
    };
}

template <typename T, typename R, typename... P>
void instantiate_virtual_call(R (T::*)(P...)) {
    instantiate_virtual_call<T, R, false, P...>();
}

template <typename T, typename R, typename... P>
void instantiate_virtual_call(R (T::*)(P...) const) {
    instantiate_virtual_call<T, R, true, P...>();
}

} // namespace internal
} // namespace godot

// One entry of an engine class's register_virtuals<T, B>(): the call wrapper of
// m_method when T overrides it (its member pointer is not B's).
#define GODOT_STANDIN_VIRTUAL(m_class, m_base, m_method)                                                               \
    if constexpr (!std::is_same_v<decltype(&m_base::m_method), decltype(&m_class::m_method)>) {                        \
        ::godot::internal::instantiate_virtual_call(&m_class::m_method);                                               \
    }
