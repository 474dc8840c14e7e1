#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/object_id.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>

namespace godot {

namespace internal {
struct ObjectPrivate;
struct ClassInfo;
} // namespace internal

class Object {
    friend class ClassDB;
    friend struct internal::ClassAccess;

public:
    typedef Object self_type;
    static constexpr bool _is_engine_class = true;
    static StringName& get_class_static();
    static StringName get_parent_class_static() { return StringName(); }

    enum ConnectFlags {
        CONNECT_DEFERRED = 1,
        CONNECT_PERSIST = 2,
        CONNECT_ONE_SHOT = 4,
        CONNECT_REFERENCE_COUNTED = 8,
    };

    static constexpr int NOTIFICATION_POSTINITIALIZE = 0;
    static constexpr int NOTIFICATION_PREDELETE = 1;
    static constexpr int NOTIFICATION_EXTENSION_RELOADED = 2;

    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    String get_class() const;
    bool is_class(const String& p_class) const;
    uint64_t get_instance_id() const { return static_cast<uint64_t>(instance_id); }

    template <typename... Args>
    Error emit_signal(const StringName& p_signal, const Args&... p_args) {
        Variant args[sizeof...(Args) + 1] = {Variant(p_args)..., Variant()};
        const Variant* argptrs[sizeof...(Args) + 1];
        for (size_t i = 0; i < sizeof...(Args); ++i) {
            argptrs[i] = &args[i];
        }
        return emit_signalp(p_signal, argptrs, static_cast<int>(sizeof...(Args)));
    }
    Error connect(const StringName& p_signal, const Callable& p_callable, uint32_t p_flags = 0);
    void disconnect(const StringName& p_signal, const Callable& p_callable);
    bool is_connected(const StringName& p_signal, const Callable& p_callable) const;
    bool has_signal(const StringName& p_signal) const;
    void add_user_signal(const String& p_signal, const Array& p_arguments = Array());
    bool has_user_signal(const StringName& p_signal) const;
    TypedArray<Dictionary> get_signal_connection_list(const StringName& p_signal) const;

    void set_meta(const StringName& p_name, const Variant& p_value);
    Variant get_meta(const StringName& p_name, const Variant& p_default = Variant()) const;
    bool has_meta(const StringName& p_name) const;
    void remove_meta(const StringName& p_name);
    TypedArray<StringName> get_meta_list() const;

    template <typename... Args>
    Variant call(const StringName& p_method, const Args&... p_args) {
        Variant args[sizeof...(Args) + 1] = {Variant(p_args)..., Variant()};
        const Variant* argptrs[sizeof...(Args) + 1];
        for (size_t i = 0; i < sizeof...(Args); ++i) {
            argptrs[i] = &args[i];
        }
        return callp(p_method, argptrs, static_cast<int>(sizeof...(Args)));
    }
    Variant callv(const StringName& p_method, const Array& p_args);
    // Queues the call for the main thread's next flush; may be called from any thread.
    template <typename... Args>
    void call_deferred(const StringName& p_method, const Args&... p_args) {
        Variant args[sizeof...(Args) + 1] = {Variant(p_args)..., Variant()};
        call_deferredp(p_method, args, static_cast<int>(sizeof...(Args)));
    }
    bool has_method(const StringName& p_method) const;

    void set(const StringName& p_property, const Variant& p_value);
    Variant get(const StringName& p_property) const;
    void set_deferred(const StringName& p_property, const Variant& p_value);

    void notification(int p_what, bool p_reversed = false);

    template <typename T>
    static T* cast_to(Object* p_object) {
        return dynamic_cast<T*>(p_object);
    }
    template <typename T>
    static const T* cast_to(const Object* p_object) {
        return dynamic_cast<const T*>(p_object);
    }

    // Stand-in internals used by memnew and memdelete.
    virtual bool _predelete();
    virtual void _postinitialize();

protected:
    static void _bind_methods() {}
    // The engine's virtual methods of a class. Each engine class that has some
    // lists them in its own register_virtuals (GODOT_STANDIN_VIRTUAL), after its
    // base's; GDCLASS instantiates the list for every extension class.
    template <typename T, typename B>
    static void register_virtuals() {}
    void _notification(int) {}
    virtual void _notificationv(int, bool) {}
    virtual const StringName& _get_class_namev() const { return get_class_static(); }

private:
    // What emit_signal, call and call_deferred come down to.
    Error emit_signalp(const StringName& p_signal, const Variant** p_args, int p_argcount);
    Variant callp(const StringName& p_method, const Variant** p_args, int p_argcount);
    void call_deferredp(const StringName& p_method, const Variant* p_args, int p_argcount);

    ObjectID instance_id;
    internal::ObjectPrivate* priv = nullptr;
};

} // namespace godot
