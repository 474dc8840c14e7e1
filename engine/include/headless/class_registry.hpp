#pragma once
// Stand-in only: what the engine's class database holds, for tests and the host.

#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/core/property_info.hpp>

#include <string>
#include <vector>

namespace headless {

struct ClassSummary {
    std::string name;
    std::string parent;
    bool runtime = false;
    bool engine = false;
    bool is_virtual = false;
    bool is_abstract = false;
    int level = 0;
};

struct PropertySummary {
    std::string name;
    godot::Variant::Type type = godot::Variant::NIL;
    std::string setter;
    std::string getter;
};

// Classes in registration order.
std::vector<ClassSummary> classes(bool p_include_engine = false);
bool class_exists(const std::string& p_class);
ClassSummary class_summary(const std::string& p_class);
// Own members of a class, in binding order (not the inherited ones).
std::vector<std::string> class_methods(const std::string& p_class);
std::vector<godot::MethodInfo> class_signals(const std::string& p_class);
std::vector<PropertySummary> class_properties(const std::string& p_class);
const godot::MethodBind* find_method(const std::string& p_class, const std::string& p_method);
// Instantiates a class by name as the engine would (a placeholder of its engine
// base for a runtime class while the editor hint is set).
godot::Object* instantiate(const std::string& p_class);

} // namespace headless
