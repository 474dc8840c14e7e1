#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <headless/class_registry.hpp>

#include "headless_internal.hpp"

#include <algorithm>

namespace godot {
namespace internal {

namespace {

struct Registry {
    std::vector<std::unique_ptr<ClassInfo>> classes; // registration order
    std::unordered_map<StringName, ClassInfo*, StringNameHasher> by_name;
    ClassInfo* current = nullptr; // the class whose _bind_methods is running
    int level = 0;
};

Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

} // namespace

ClassInfo* find_class(const StringName& p_name) {
    auto& r = registry();
    auto it = r.by_name.find(p_name);
    return it == r.by_name.end() ? nullptr : it->second;
}

ClassInfo* class_of(const Object* p_object) {
    if (p_object == nullptr) {
        return nullptr;
    }
    return find_class(ClassAccess::class_name(p_object));
}

MethodBind* find_method(const ClassInfo* p_class, const StringName& p_method) {
    for (const ClassInfo* c = p_class; c != nullptr; c = c->parent) {
        auto it = c->method_map.find(p_method);
        if (it != c->method_map.end()) {
            return it->second;
        }
    }
    return nullptr;
}

bool class_has_signal(const ClassInfo* p_class, const StringName& p_signal) {
    for (const ClassInfo* c = p_class; c != nullptr; c = c->parent) {
        for (const auto& s : c->signals) {
            if (s.name == p_signal) {
                return true;
            }
        }
    }
    return false;
}

const PropertyRecord* find_property(const ClassInfo* p_class, const StringName& p_property) {
    for (const ClassInfo* c = p_class; c != nullptr; c = c->parent) {
        for (const auto& p : c->properties) {
            if (p.info.name == p_property) {
                return &p;
            }
        }
    }
    return nullptr;
}

bool class_inherits(const ClassInfo* p_class, const StringName& p_ancestor) {
    for (const ClassInfo* c = p_class; c != nullptr; c = c->parent) {
        if (c->registration.name == p_ancestor) {
            return true;
        }
    }
    return false;
}

Object* instantiate_class(const StringName& p_name) {
    ClassInfo* info = find_class(p_name);
    if (info == nullptr) {
        ERR_PRINT(String("Cannot instantiate unknown class '") + String(p_name) + "'.");
        return nullptr;
    }
    if (info->registration.creator == nullptr || info->registration.is_abstract || info->registration.is_virtual) {
        ERR_PRINT(String("Class '") + String(p_name) + "' cannot be instantiated.");
        return nullptr;
    }
    if (info->registration.is_runtime && runtime().editor_hint.load()) {
        // Inside the editor a runtime class is a placeholder: an instance of its
        // nearest engine base that runs none of the class's own code.
        ClassInfo* base = info->parent;
        while (base != nullptr && !base->registration.is_engine) {
            base = base->parent;
        }
        if (base == nullptr || base->registration.creator == nullptr) {
            return nullptr;
        }
        Object* placeholder = base->registration.creator();
        mark_placeholder(placeholder, p_name);
        return placeholder;
    }
    return info->registration.creator();
}

std::vector<ClassInfo*> classes_in_order() {
    std::vector<ClassInfo*> out;
    for (auto& c : registry().classes) {
        out.push_back(c.get());
    }
    return out;
}

void set_registration_level(int p_level) { registry().level = p_level; }

void unregister_classes_of_level(int p_level) {
    auto& r = registry();
    std::vector<std::unique_ptr<ClassInfo>> kept;
    for (auto& c : r.classes) {
        if (c->level == p_level && !c->registration.is_engine) {
            r.by_name.erase(c->registration.name);
        } else {
            kept.push_back(std::move(c));
        }
    }
    r.classes = std::move(kept);
}

struct ObjectRegistration {
    static void run() {
        ClassRegistration r;
        r.name = Object::get_class_static();
        r.creator = []() -> Object* { return memnew(Object); };
        r.is_engine = true;
        ClassDB::register_classfi(r);
    }
};

void register_object_class() { ObjectRegistration::run(); }

} // namespace internal

void ClassDB::register_classfi(const internal::ClassRegistration& p_registration) {
    auto& r = internal::registry();
    if (internal::find_class(p_registration.name) != nullptr) {
        ERR_PRINT(String("Class '") + String(p_registration.name) + "' is already registered.");
        return;
    }
    internal::ClassInfo* parent = internal::find_class(p_registration.parent);
    if (parent == nullptr && !p_registration.parent.is_empty()) {
        ERR_PRINT(String("Cannot register class '") + String(p_registration.name) + "': its base class '" +
                  String(p_registration.parent) + "' is not registered.");
        return;
    }
    auto info = std::make_unique<internal::ClassInfo>();
    info->registration = p_registration;
    info->parent = parent;
    info->level = r.level;
    internal::ClassInfo* raw = info.get();
    r.classes.push_back(std::move(info));
    r.by_name.emplace(p_registration.name, raw);
    internal::ClassInfo* previous = r.current;
    r.current = raw;
    if (p_registration.bind_methods) {
        p_registration.bind_methods();
    }
    r.current = previous;
}

MethodBind* ClassDB::bind_methodfi(const MethodDefinition& p_definition, MethodBind* p_bind,
                                   const std::vector<Variant>& p_defaults) {
    std::unique_ptr<MethodBind> bind(p_bind);
    auto& r = internal::registry();
    internal::ClassInfo* info = r.current;
    if (!bind->get_instance_class().is_empty()) {
        info = internal::find_class(bind->get_instance_class());
    }
    if (info == nullptr) {
        ERR_PRINT(String("Method '") + String(p_definition.name) + "' is bound outside of its class's _bind_methods.");
        return nullptr;
    }
    const String class_name = String(info->registration.name);
    if (p_definition.args.size() > static_cast<size_t>(bind->get_argument_count())) {
        ERR_PRINT(String("Method '") + class_name + "::" + String(p_definition.name) + "' definition names " +
                  String::num_int64(static_cast<int64_t>(p_definition.args.size())) +
                  " arguments, but the method takes " + String::num_int64(bind->get_argument_count()) + ".");
        return nullptr;
    }
    if (info->method_map.count(p_definition.name) != 0) {
        ERR_PRINT(String("Binding duplicate method: ") + class_name + "::" + String(p_definition.name) + ".");
        return nullptr;
    }
    if (p_defaults.size() > static_cast<size_t>(bind->get_argument_count())) {
        ERR_PRINT(String("Method '") + class_name + "::" + String(p_definition.name) +
                  "' has more default arguments than arguments.");
        return nullptr;
    }
    bind->set_default_arguments(p_defaults);
    bind->set_name(p_definition.name);
    bind->set_instance_class(info->registration.name);
    std::vector<StringName> names = p_definition.args;
    bind->set_argument_names(std::move(names));
    MethodBind* raw = bind.get();
    info->method_map.emplace(p_definition.name, raw);
    info->methods.push_back(std::move(bind));
    return raw;
}

void ClassDB::add_signal(const StringName& p_class, const MethodInfo& p_signal) {
    internal::ClassInfo* info = internal::find_class(p_class);
    ERR_FAIL_COND_MSG(info == nullptr, String("Adding signal to unknown class '") + String(p_class) + "'.");
    if (internal::class_has_signal(info, p_signal.name)) {
        ERR_PRINT(String("Class '") + String(p_class) + "' already has signal '" + String(p_signal.name) + "'.");
        return;
    }
    info->signals.push_back(p_signal);
}

void ClassDB::add_property(const StringName& p_class, const PropertyInfo& p_pinfo, const StringName& p_setter,
                           const StringName& p_getter, int) {
    internal::ClassInfo* info = internal::find_class(p_class);
    ERR_FAIL_COND_MSG(info == nullptr, String("Adding property to unknown class '") + String(p_class) + "'.");
    if (internal::find_property(info, p_pinfo.name) != nullptr) {
        ERR_PRINT(String("Property '") + String(p_class) + "::" + String(p_pinfo.name) + "' already exists.");
        return;
    }
    if (!p_setter.is_empty() && internal::find_method(info, p_setter) == nullptr) {
        ERR_PRINT(String("Setter '") + String(p_class) + "::" + String(p_setter) + "' for property '" +
                  String(p_pinfo.name) + "' not found.");
        return;
    }
    if (internal::find_method(info, p_getter) == nullptr) {
        ERR_PRINT(String("Getter '") + String(p_class) + "::" + String(p_getter) + "' for property '" +
                  String(p_pinfo.name) + "' not found.");
        return;
    }
    info->properties.push_back({p_pinfo, p_setter, p_getter});
}

void ClassDB::add_property_group(const StringName& p_class, const String&, const String&) {
    ERR_FAIL_COND(internal::find_class(p_class) == nullptr);
}

void ClassDB::add_property_subgroup(const StringName& p_class, const String&, const String&) {
    ERR_FAIL_COND(internal::find_class(p_class) == nullptr);
}

void ClassDB::bind_integer_constant(const StringName& p_class_name, const StringName&,
                                    const StringName& p_constant_name, int64_t p_constant_value, bool) {
    internal::ClassInfo* info = internal::find_class(p_class_name);
    ERR_FAIL_COND(info == nullptr);
    if (info->constants.count(p_constant_name) != 0) {
        ERR_PRINT(String("Constant '") + String(p_class_name) + "::" + String(p_constant_name) + "' already exists.");
        return;
    }
    info->constants.emplace(p_constant_name, p_constant_value);
}

} // namespace godot

namespace headless {

namespace {
ClassSummary summarize(const godot::internal::ClassInfo* p_info) {
    ClassSummary s;
    s.name = godot::String(p_info->registration.name).utf8().get_data();
    s.parent = godot::String(p_info->registration.parent).utf8().get_data();
    s.runtime = p_info->registration.is_runtime;
    s.engine = p_info->registration.is_engine;
    s.is_virtual = p_info->registration.is_virtual;
    s.is_abstract = p_info->registration.is_abstract;
    s.level = p_info->level;
    return s;
}

const godot::internal::ClassInfo* lookup(const std::string& p_class) {
    return godot::internal::find_class(godot::StringName(godot::String::utf8(p_class.c_str())));
}
} // namespace

std::vector<ClassSummary> classes(bool p_include_engine) {
    std::vector<ClassSummary> out;
    for (auto* info : godot::internal::classes_in_order()) {
        if (info->registration.is_engine && !p_include_engine) {
            continue;
        }
        out.push_back(summarize(info));
    }
    return out;
}

bool class_exists(const std::string& p_class) { return lookup(p_class) != nullptr; }

ClassSummary class_summary(const std::string& p_class) {
    const auto* info = lookup(p_class);
    return info ? summarize(info) : ClassSummary{};
}

std::vector<std::string> class_methods(const std::string& p_class) {
    std::vector<std::string> out;
    if (const auto* info = lookup(p_class)) {
        for (const auto& m : info->methods) {
            out.push_back(godot::String(m->get_name()).utf8().get_data());
        }
    }
    return out;
}

std::vector<godot::MethodInfo> class_signals(const std::string& p_class) {
    const auto* info = lookup(p_class);
    return info ? info->signals : std::vector<godot::MethodInfo>{};
}

std::vector<PropertySummary> class_properties(const std::string& p_class) {
    std::vector<PropertySummary> out;
    if (const auto* info = lookup(p_class)) {
        for (const auto& p : info->properties) {
            out.push_back({godot::String(p.info.name).utf8().get_data(), p.info.type,
                           godot::String(p.setter).utf8().get_data(), godot::String(p.getter).utf8().get_data()});
        }
    }
    return out;
}

const godot::MethodBind* find_method(const std::string& p_class, const std::string& p_method) {
    return godot::internal::find_method(lookup(p_class), godot::StringName(godot::String::utf8(p_method.c_str())));
}

godot::Object* instantiate(const std::string& p_class) {
    return godot::internal::instantiate_class(godot::StringName(godot::String::utf8(p_class.c_str())));
}

} // namespace headless
