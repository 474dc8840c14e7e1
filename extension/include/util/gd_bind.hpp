#pragma once

#include "util/function_name_resolver.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

// Binds members under their resolver names and builds callables and deferred
// calls that reach them, in one line each:
//
//   GDBind::method<&HeartbeatManager::emit_player_disconnected_signal>("player_id");
//   GDUtil::connect(timer, "timeout", GDBind::callable<&HeartbeatManager::on_timeout>(this), 0);
class GDBind {
public:
    GDBind() = delete;

    // The name `Method` is registered and reached under.
    template <auto Method>
    static constexpr const char* name() {
        return FunctionNameResolver::resolve<typename MemberOf<decltype(Method)>::type, Method>();
    }

    // Registers `Method` with the names of its arguments (one per parameter).
    template <auto Method, typename... ArgumentNames>
    static void method(const ArgumentNames&... argument_names) {
        godot::ClassDB::bind_method(godot::D_METHOD(name<Method>(), argument_names...), Method);
    }

    // A callable of `Method` on `target`.
    template <auto Method>
    static godot::Callable callable(godot::Object* target) {
        return godot::Callable(target, name<Method>());
    }

private:
    template <typename M>
    struct MemberOf;
    template <typename C, typename R, typename... A>
    struct MemberOf<R (C::*)(A...)> {
        using type = C;
    };
    template <typename C, typename R, typename... A>
    struct MemberOf<R (C::*)(A...) const> {
        using type = C;
    };
};
