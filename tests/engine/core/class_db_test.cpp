#include "engine_test_environment.hpp"

#include <headless/class_registry.hpp>

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

int runtime_probe_constructed = 0;
int runtime_probe_ready = 0;

// A service-like class: its code must not run inside the editor.
class RuntimeProbe : public Node {
    GDCLASS(RuntimeProbe, Node)

public:
    RuntimeProbe() { ++runtime_probe_constructed; }
    void _ready() override { ++runtime_probe_ready; }

protected:
    static void _bind_methods() {}
};

class TooManyArgumentNames : public Node {
    GDCLASS(TooManyArgumentNames, Node)

public:
    void take(int64_t) {}

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("take", "first", "second"), &TooManyArgumentNames::take);
    }
};

class PropertyBeforeAccessors : public Node {
    GDCLASS(PropertyBeforeAccessors, Node)

public:
    void set_level(int32_t) {}
    int32_t get_level() const { return 0; }

protected:
    static void _bind_methods() {
        ClassDB::add_property("PropertyBeforeAccessors", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        ClassDB::bind_method(D_METHOD("set_level", "level"), &PropertyBeforeAccessors::set_level);
        ClassDB::bind_method(D_METHOD("get_level"), &PropertyBeforeAccessors::get_level);
    }
};

class Duplicates : public Node {
    GDCLASS(Duplicates, Node)

public:
    void set_level(int32_t) {}
    int32_t get_level() const { return 0; }

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("set_level", "level"), &Duplicates::set_level);
        ClassDB::bind_method(D_METHOD("set_level", "level"), &Duplicates::set_level);
        ClassDB::bind_method(D_METHOD("get_level"), &Duplicates::get_level);
        ClassDB::add_property("Duplicates", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        ClassDB::add_property("Duplicates", PropertyInfo(Variant::INT, "level"), "set_level", "get_level");
        ClassDB::add_signal("Duplicates", MethodInfo("changed"));
        ClassDB::add_signal("Duplicates", MethodInfo("changed"));
        ClassDB::add_signal("Duplicates", MethodInfo("ready")); // Node already has it
    }
};

TEST(ClassDBTest, RegistrationChecks) {
    struct Case {
        const char* name;
        void (*register_class)();
        size_t errors;
    };
    const Case cases[] = {
        {"more argument names than parameters", [] { ClassDB::register_class<TooManyArgumentNames>(); }, 1},
        {"property before its setter and getter", [] { ClassDB::register_class<PropertyBeforeAccessors>(); }, 1},
        {"duplicate method, property and signals", [] { ClassDB::register_class<Duplicates>(); }, 4},
    };
    for (const Case& c : cases) {
        headless::clear_engine_messages();
        c.register_class();
        EXPECT_EQ(engine_errors().size(), c.errors) << c.name;
    }
    EXPECT_TRUE(headless::class_methods("TooManyArgumentNames").empty());
    EXPECT_TRUE(headless::class_properties("PropertyBeforeAccessors").empty());
    EXPECT_EQ(headless::class_methods("Duplicates"), (std::vector<std::string>{"set_level", "get_level"}));
    EXPECT_EQ(headless::class_signals("Duplicates").size(), 1u);
    headless::clear_engine_messages();
}

TEST(ClassDBTest, IntrospectionFollowsRegistration) {
    headless::ClassSummary recorder = headless::class_summary("RecorderNode");
    EXPECT_EQ(recorder.parent, "Node");
    EXPECT_FALSE(recorder.runtime);
    EXPECT_FALSE(recorder.engine);
    auto methods = headless::class_methods("RecorderNode");
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.front(), "on_id");
    auto properties = headless::class_properties("RecorderNode");
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0].setter, "set_speed");
    const MethodBind* bind = headless::find_method("RecorderNode", "on_id_and_text");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->get_argument_count(), 2);
    EXPECT_EQ(bind->get_argument_types()[1], Variant::STRING);
    // Registration order puts the test classes after each other.
    auto all = headless::classes();
    auto position = [&](const std::string& n) {
        return std::find_if(all.begin(), all.end(), [&](const auto& c) { return c.name == n; }) - all.begin();
    };
    EXPECT_LT(position("RecorderNode"), position("PlainNode"));
}

TEST(ClassDBTest, RuntimeClassesRunNoneOfTheirCodeInTheEditor) {
    ClassDB::register_runtime_class<RuntimeProbe>();
    EXPECT_TRUE(headless::class_summary("RuntimeProbe").runtime);

    headless::set_editor_hint(true);
    Object* placeholder = headless::instantiate("RuntimeProbe");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->get_class(), String("RuntimeProbe"));
    EXPECT_EQ(Object::cast_to<RuntimeProbe>(placeholder), nullptr);
    headless::root()->add_child(Object::cast_to<Node>(placeholder));
    EXPECT_EQ(runtime_probe_constructed, 0);
    EXPECT_EQ(runtime_probe_ready, 0);
    memdelete(placeholder);

    headless::set_editor_hint(false);
    Object* real = headless::instantiate("RuntimeProbe");
    ASSERT_NE(Object::cast_to<RuntimeProbe>(real), nullptr);
    headless::root()->add_child(Object::cast_to<Node>(real));
    EXPECT_EQ(runtime_probe_constructed, 1);
    EXPECT_EQ(runtime_probe_ready, 1);
    memdelete(real);
}

TEST(ClassDBTest, ProcessingSwitchesOnForOverriddenCallbacksOnly) {
    RecorderNode* recorder = make_node("Overrides");
    PlainNode* plain = make_node<PlainNode>("Plain");
    headless::root()->add_child(recorder);
    headless::root()->add_child(plain);
    EXPECT_TRUE(recorder->is_processing());
    EXPECT_TRUE(recorder->is_physics_processing());
    EXPECT_TRUE(recorder->is_processing_input());
    EXPECT_FALSE(plain->is_processing());
    EXPECT_FALSE(plain->is_physics_processing());
    memdelete(recorder);
    memdelete(plain);
}

} // namespace
