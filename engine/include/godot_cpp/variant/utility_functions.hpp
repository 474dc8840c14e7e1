#pragma once

#include <godot_cpp/variant/variant.hpp>

namespace godot {

class Object;

class UtilityFunctions {
public:
    template <typename... Args>
    static void print(const Variant& p_arg, const Args&... p_args) {
        print_internal(join(p_arg, p_args...), false);
    }
    template <typename... Args>
    static void printerr(const Variant& p_arg, const Args&... p_args) {
        print_internal(join(p_arg, p_args...), true);
    }
    template <typename... Args>
    static void push_error(const Variant& p_arg, const Args&... p_args) {
        push_internal(join(p_arg, p_args...), false);
    }
    template <typename... Args>
    static void push_warning(const Variant& p_arg, const Args&... p_args) {
        push_internal(join(p_arg, p_args...), true);
    }
    template <typename... Args>
    static String str(const Variant& p_arg, const Args&... p_args) {
        return join(p_arg, p_args...);
    }

    static bool is_instance_id_valid(int64_t p_id);
    static Object* instance_from_id(int64_t p_id);

private:
    template <typename... Args>
    static String join(const Variant& p_arg, const Args&... p_args) {
        String out = p_arg.stringify();
        ((out += Variant(p_args).stringify()), ...);
        return out;
    }
    static void print_internal(const String& p_text, bool p_error);
    static void push_internal(const String& p_text, bool p_warning);
};

} // namespace godot
