#include "util/gd_util.hpp"

#include <godot_cpp/classes/engine.hpp>

#include <string>

bool GDUtil::is_editor_mode() { return godot::Engine::get_singleton()->is_editor_hint(); }

bool GDUtil::connect(godot::Object* object, const char* signal, const godot::Callable& callable, unsigned int flags) {
    const godot::Error error = object->connect(godot::StringName(signal), callable, flags);
    if (error == godot::OK) {
        return true;
    }
    // A callable may have no target object (never set, or freed).
    const godot::Object* target = callable.get_object();
    const std::string target_class = target != nullptr ? GDStringUtil::to_string(target->get_class()) : "null";
    SPDLOG_ERROR("Failed to connect signal {} to object {} ({}::{}). Reason: {}", signal,
                 GDStringUtil::to_string(object->get_class()), target_class,
                 GDStringUtil::to_string(callable.get_method()), EnumUtil::name(error));
    return false;
}
