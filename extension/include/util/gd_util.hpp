#pragma once

#include "util/gd_error_names.hpp"
#include "util/gd_string_util.hpp"

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <spdlog/spdlog.h>

// Engine glue used by every node class. Main thread only.
class GDUtil {
public:
    GDUtil() = delete;

    // True inside the editor (the engine's editor hint).
    static bool is_editor_mode();

    // Connects the object's signal to the callable; on failure logs the signal,
    // both classes, the method and the engine's error name, and returns false.
    static bool connect(godot::Object* object, const char* signal, const godot::Callable& callable, unsigned int flags);

    // Emits the object's signal with the arguments (32-bit integers reach the
    // engine as its 64-bit integer, float as its double); on failure logs the
    // class, the signal and the engine's error name, and returns false. A
    // declared signal nobody is connected to is no failure, though the engine
    // answers ERR_UNAVAILABLE for it as for a signal the class does not declare.
    template <typename... Args>
    static bool emit_signal(godot::Object* object, const char* signal, const Args&... args) {
        const godot::StringName name(signal);
        const godot::Error error = object->emit_signal(name, args...);
        if (error == godot::OK || (error == godot::ERR_UNAVAILABLE && object->has_signal(name))) {
            return true;
        }
        SPDLOG_ERROR("Object {} failed to emit signal {}. Reason: {}", GDStringUtil::to_string(object->get_class()),
                     signal, EnumUtil::name(error));
        return false;
    }
};
