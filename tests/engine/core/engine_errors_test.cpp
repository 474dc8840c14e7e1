// What the engine reports when the engine methods the library calls are
// misused: a missing key, a bad node path, a connection to a missing signal or
// method, a call with wrong arguments, a resource that fails to load. Same
// condition, same text as the engine, and nothing where the engine says
// nothing.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

using namespace godot;

namespace {

// The nodes a case works on: "Holder" under the root with the child "Child",
// and "Loose" outside the tree.
struct Stage {
    RecorderNode* holder = nullptr;
    RecorderNode* child = nullptr;
    RecorderNode* loose = nullptr;
};

struct ErrorCase {
    const char* name;
    std::function<void(Stage&)> misuse;
    std::vector<std::string> reported; // the engine's error lines, in order
    // Only the start of each line is the engine's (a parse error goes on with
    // this engine's own words for what it found).
    bool starts_only = false;
};

const char* const IMPORT_HINT =
    ". Make sure resources have been imported by opening the project in the editor at least once.";

std::vector<ErrorCase> error_cases() {
    return {
        // ConfigFile::get_value
        {"a missing key without a default",
         [](Stage&) {
             Ref<ConfigFile> file;
             file.instantiate();
             file->set_value("ice", "stun_host", "stun.example.org");
             EXPECT_EQ(file->get_value("ice", "relay_only").get_type(), Variant::NIL);
         },
         {"Couldn't find the given section \"ice\" and key \"relay_only\", and no default was given."}},
        {"a missing section without a default",
         [](Stage&) {
             Ref<ConfigFile> file;
             file.instantiate();
             EXPECT_EQ(file->get_value("voice_chat", "enabled").get_type(), Variant::NIL);
         },
         {"Couldn't find the given section \"voice_chat\" and key \"enabled\", and no default was given."}},
        {"a missing key with a default",
         [](Stage&) {
             Ref<ConfigFile> file;
             file.instantiate();
             EXPECT_EQ(static_cast<bool>(file->get_value("ice", "relay_only", false)), false);
         },
         {}},
        // Node::get_node and get_node_or_null
        {"a path to no node, inside the tree",
         [](Stage& s) { EXPECT_EQ(s.holder->get_node<Node>(NodePath("Missing/Label")), nullptr); },
         {"Node not found: \"Missing/Label\" (relative to \"/root/Holder\")."}},
        {"a path to no node, outside the tree",
         [](Stage& s) { EXPECT_EQ(s.loose->get_node<Node>(NodePath("Missing")), nullptr); },
         {"Node not found: \"Missing\" (relative to \"Loose\")."}},
        {"a path to no node, asked for or null",
         [](Stage& s) { EXPECT_EQ(s.holder->get_node_or_null(NodePath("Missing")), nullptr); },
         {}},
        {"a path to a node", [](Stage& s) { EXPECT_EQ(s.holder->get_node<Node>(NodePath("Child")), s.child); }, {}},
        // Object::connect
        {"a connection to a signal the class does not declare",
         [](Stage& s) {
             EXPECT_EQ(s.holder->connect("no_such_signal", Callable(s.child, "on_nothing")), ERR_INVALID_PARAMETER);
         },
         {"In Object of type 'RecorderNode': Attempt to connect nonexistent signal 'no_such_signal' to callable "
          "'RecorderNode::on_nothing'."}},
        {"the same connection twice",
         [](Stage& s) {
             ASSERT_EQ(s.holder->connect("bare", Callable(s.child, "on_nothing")), OK);
             EXPECT_EQ(s.holder->connect("bare", Callable(s.child, "on_nothing")), ERR_INVALID_PARAMETER);
         },
         {"Signal 'bare' is already connected to given callable 'RecorderNode::on_nothing' in that object."}},
        // Object::emit_signal to connected handlers
        {"a signal connected to a method that is not bound",
         [](Stage& s) {
             ASSERT_EQ(s.holder->connect("bare", Callable(s.child, "on_missing")), OK);
             s.holder->emit_signal("bare");
         },
         {"Error calling from signal 'bare' to callable: 'RecorderNode::on_missing': Method not found."}},
        {"a signal whose handler takes fewer arguments",
         [](Stage& s) {
             ASSERT_EQ(s.holder->connect("fired", Callable(s.child, "on_id")), OK);
             s.holder->emit_signal("fired", int64_t(3), String("three"));
         },
         {"Error calling from signal 'fired' to callable: 'RecorderNode::on_id': Method expected 1 arguments, but "
          "called with 2."}},
        {"a signal whose handler takes more arguments",
         [](Stage& s) {
             ASSERT_EQ(s.holder->connect("bare", Callable(s.child, "on_id")), OK);
             s.holder->emit_signal("bare");
         },
         {"Error calling from signal 'bare' to callable: 'RecorderNode::on_id': Method expected 1 arguments, but "
          "called with 0."}},
        {"a signal whose argument the handler cannot take",
         [](Stage& s) {
             ASSERT_EQ(s.holder->connect("fired", Callable(s.child, "on_id_and_text")), OK);
             s.holder->emit_signal("fired", String("three"), String("three"));
         },
         {"Error calling from signal 'fired' to callable: 'RecorderNode::on_id_and_text': Cannot convert argument 1 "
          "from String to int."}},
        {"a signal the class does not declare",
         [](Stage& s) { EXPECT_EQ(s.holder->emit_signal("no_such_signal"), ERR_UNAVAILABLE); },
         {}},
        {"a declared signal nobody is connected to",
         [](Stage& s) { EXPECT_EQ(s.holder->emit_signal("bare"), ERR_UNAVAILABLE); },
         {}},
        // Object::call_deferred
        {"a deferred call to a method that is not bound",
         [](Stage& s) {
             s.holder->call_deferred("on_missing");
             headless::flush_deferred_calls();
         },
         {"Error calling deferred method: 'RecorderNode::on_missing': Method not found."}},
        {"a deferred call with an argument too many",
         [](Stage& s) {
             s.holder->call_deferred("on_nothing", int64_t(1));
             headless::flush_deferred_calls();
         },
         {"Error calling deferred method: 'RecorderNode::on_nothing': Method expected 0 arguments, but called with "
          "1."}},
        {"a deferred call with an argument of the wrong type",
         [](Stage& s) {
             s.holder->call_deferred("on_id", String("one"));
             headless::flush_deferred_calls();
         },
         {"Error calling deferred method: 'RecorderNode::on_id': Cannot convert argument 1 from String to int."}},
        // Object::call, Callable::call: the caller gets the failure, nothing is logged.
        {"a direct call to a method that is not bound",
         [](Stage& s) {
             EXPECT_EQ(s.holder->call("on_missing").get_type(), Variant::NIL);
             EXPECT_EQ(Callable(s.holder, "on_missing").call().get_type(), Variant::NIL);
         },
         {}},
        // ResourceLoader::load
        {"a resource file that does not exist",
         [](Stage&) {
             EXPECT_TRUE(ResourceLoader::get_singleton()->load("res://screens/Missing.tscn", "PackedScene").is_null());
         },
         {"Resource file not found: res://screens/Missing.tscn (expected type: PackedScene)"}},
        {"a resource file that does not read",
         [](Stage&) { EXPECT_TRUE(ResourceLoader::get_singleton()->load("res://broken.tscn").is_null()); },
         {"res://broken.tscn:", std::string("Failed loading resource: res://broken.tscn") + IMPORT_HINT},
         true},
        // Object::get_meta
        {"a missing meta value without a default",
         [](Stage& s) { EXPECT_EQ(s.holder->get_meta("player_id").get_type(), Variant::NIL); },
         {"The object does not have any 'meta' values with the key 'player_id'."}},
        {"a missing meta value with a default",
         [](Stage& s) { EXPECT_EQ(static_cast<int64_t>(s.holder->get_meta("player_id", 0)), 0); },
         {}},
    };
}

class EngineErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    void SetUp() override {
        project.write("broken.tscn", "; a scene with no header\n\n[node name=\"Broken\" type=\"Node\"]\n");
        headless::set_resource_dir(project.path());
        stage.holder = make_node("Holder");
        stage.child = make_node("Child");
        stage.holder->add_child(stage.child);
        headless::root()->add_child(stage.holder);
        stage.loose = make_node("Loose");
        headless::clear_engine_messages();
    }
    void TearDown() override {
        headless::root()->remove_child(stage.holder);
        memdelete(stage.holder);
        memdelete(stage.loose);
        headless::set_resource_dir({});
        headless::clear_engine_messages();
    }

    brondavel_test::TempDir project{"brondavel-engine-errors"};
    Stage stage;
};

TEST_P(EngineErrors, AreReportedInTheEnginesWords) {
    const ErrorCase& c = GetParam();
    c.misuse(stage);
    const std::vector<std::string> errors = engine_errors();
    if (!c.starts_only) {
        EXPECT_EQ(errors, c.reported);
        return;
    }
    ASSERT_EQ(errors.size(), c.reported.size()) << testing::PrintToString(errors);
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].rfind(c.reported[i], 0), 0u) << errors[i];
    }
}

INSTANTIATE_TEST_SUITE_P(EngineMethods, EngineErrors, ::testing::ValuesIn(error_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& p_info) {
                             std::string name;
                             for (const char* c = p_info.param.name; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

} // namespace
