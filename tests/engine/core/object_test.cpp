#include "engine_test_environment.hpp"

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/variant/array.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::clear_engine_messages();
        emitter = make_node("Emitter");
        receiver = make_node("Receiver");
    }
    void TearDown() override {
        memdelete(emitter);
        memdelete(receiver);
        headless::clear_engine_messages();
    }
    RecorderNode* emitter = nullptr;
    RecorderNode* receiver = nullptr;
};

TEST_F(SignalTest, HandlersRunSynchronouslyWithEveryArgument) {
    ASSERT_EQ(emitter->connect("fired", Callable(receiver, "on_id_and_text")), OK);
    EXPECT_EQ(emitter->emit_signal("fired", int64_t(7), String("seven")), OK);
    EXPECT_EQ(receiver->received, std::vector<std::string>{"id:7,text:seven"});
    EXPECT_TRUE(engine_errors().empty());
}

// A handler declaring fewer parameters than the signal carries is not called:
// the call is refused with an error, as the binding layer's debug build does.
TEST_F(SignalTest, HandlersWithFewerParametersThanTheSignalAreRefused) {
    struct Case {
        const char* method;
        const char* error;
    };
    const Case cases[] = {
        {"on_id", "'RecorderNode::on_id': Method expected 1 arguments, but called with 2."},
        {"on_nothing", "'RecorderNode::on_nothing': Method expected 0 arguments, but called with 2."},
    };
    for (const Case& c : cases) {
        headless::clear_engine_messages();
        receiver->received.clear();
        ASSERT_EQ(emitter->connect("fired", Callable(receiver, c.method)), OK) << c.method;
        EXPECT_EQ(emitter->emit_signal("fired", int64_t(7), String("seven")), OK);
        EXPECT_TRUE(receiver->received.empty()) << c.method;
        ASSERT_EQ(engine_errors().size(), 1u) << c.method;
        EXPECT_NE(engine_errors()[0].find(c.error), std::string::npos) << engine_errors()[0];
        emitter->disconnect("fired", Callable(receiver, c.method));
    }
}

TEST_F(SignalTest, TooFewOrWrongArgumentsAreRefused) {
    ASSERT_EQ(emitter->connect("bare", Callable(receiver, "on_id")), OK);
    emitter->emit_signal("bare");
    EXPECT_TRUE(receiver->received.empty());
    ASSERT_EQ(engine_errors().size(), 1u);
    EXPECT_NE(engine_errors()[0].find("expected 1 argument"), std::string::npos) << engine_errors()[0];

    headless::clear_engine_messages();
    emitter->disconnect("bare", Callable(receiver, "on_id"));
    ASSERT_EQ(emitter->connect("fired", Callable(receiver, "on_id_and_text")), OK);
    emitter->emit_signal("fired", String("not a number"), String("x"));
    EXPECT_TRUE(receiver->received.empty());
    ASSERT_EQ(engine_errors().size(), 1u);
    EXPECT_NE(engine_errors()[0].find("Cannot convert argument 1 from String to int"), std::string::npos)
        << engine_errors()[0];
}

TEST_F(SignalTest, ObjectArgumentsMustBeOfTheParameterClass) {
    Ref<RefCounted> not_a_node;
    not_a_node.instantiate();
    receiver->call("on_node", emitter);
    receiver->call("on_node", Variant());
    ASSERT_EQ(receiver->received, (std::vector<std::string>{"node:Emitter", "node:null"}));
    // Refused either way; as the engine's, Object::call leaves the failure to
    // its caller while callv reports it.
    receiver->call("on_node", not_a_node);
    EXPECT_EQ(receiver->received.size(), 2u);
    EXPECT_TRUE(engine_errors().empty());
    Array arguments;
    arguments.push_back(not_a_node);
    receiver->callv("on_node", arguments);
    EXPECT_EQ(receiver->received.size(), 2u);
    EXPECT_EQ(engine_errors(), std::vector<std::string>{"Error calling method from 'callv': 'RecorderNode::on_node': "
                                                        "Cannot convert argument 1 from Object to Object."});
}

TEST_F(SignalTest, ConnectRefusals) {
    struct Case {
        const char* name;
        const char* signal;
        Callable callable;
        bool connect_first;
    };
    const Case cases[] = {
        {"undeclared signal", "no_such_signal", Callable(receiver, "on_nothing"), false},
        {"same connection twice", "bare", Callable(receiver, "on_nothing"), true},
        {"null callable", "bare", Callable(), false},
    };
    for (const Case& c : cases) {
        headless::clear_engine_messages();
        if (c.connect_first) {
            ASSERT_EQ(emitter->connect(c.signal, c.callable), OK);
        }
        EXPECT_EQ(emitter->connect(c.signal, c.callable), ERR_INVALID_PARAMETER) << c.name;
        EXPECT_EQ(engine_errors().size(), 1u) << c.name;
    }
    headless::clear_engine_messages();
    EXPECT_EQ(emitter->emit_signal("no_such_signal"), ERR_UNAVAILABLE);
}

TEST_F(SignalTest, AFreedObjectsConnectionsGoWithIt) {
    RecorderNode* doomed = make_node("Doomed");
    Callable handler(doomed, "on_nothing");
    ASSERT_EQ(emitter->connect("bare", handler), OK);
    ASSERT_EQ(doomed->connect("bare", Callable(receiver, "on_nothing")), OK);
    memdelete(doomed);
    EXPECT_FALSE(emitter->is_connected("bare", handler));
    EXPECT_EQ(emitter->get_signal_connection_list("bare").size(), 0);
    // As the engine: a signal nobody is connected to any more is unavailable.
    EXPECT_EQ(emitter->emit_signal("bare"), ERR_UNAVAILABLE);
    EXPECT_FALSE(handler.is_valid());
    EXPECT_EQ(handler.get_object(), nullptr);
    EXPECT_TRUE(engine_errors().empty());
}

TEST_F(SignalTest, OneShotAndDeferredConnections) {
    ASSERT_EQ(emitter->connect("bare", Callable(receiver, "on_nothing"), Object::CONNECT_ONE_SHOT), OK);
    emitter->emit_signal("bare");
    emitter->emit_signal("bare");
    EXPECT_EQ(receiver->received.size(), 1u);

    receiver->received.clear();
    ASSERT_EQ(emitter->connect("fired", Callable(receiver, "on_id_and_text"), Object::CONNECT_DEFERRED), OK);
    emitter->emit_signal("fired", int64_t(3), String("x"));
    EXPECT_TRUE(receiver->received.empty());
    headless::flush_deferred_calls();
    EXPECT_EQ(receiver->received, std::vector<std::string>{"id:3,text:x"});
}

TEST_F(SignalTest, CallsReachBoundMethodsOnly) {
    EXPECT_EQ(static_cast<int64_t>(receiver->call("twice", int64_t(21))), 42);
    Array args;
    args.push_back(int64_t(4));
    EXPECT_EQ(static_cast<int64_t>(receiver->callv("twice", args)), 8);
    EXPECT_EQ(static_cast<int64_t>(Callable(receiver, "twice").call(int64_t(5))), 10);
    EXPECT_TRUE(Callable(receiver, "twice").is_valid());
    // _ready is a virtual of the class, not a bound method.
    EXPECT_FALSE(Callable(receiver, "_ready").is_valid());
    EXPECT_EQ(receiver->call("_ready").get_type(), Variant::NIL);
    EXPECT_TRUE(engine_errors().empty()) << "as the engine's, Object::call leaves the failure to its caller";
    EXPECT_EQ(receiver->callv("_ready", Array()).get_type(), Variant::NIL);
    EXPECT_EQ(engine_errors(),
              std::vector<std::string>{"Error calling method from 'callv': 'RecorderNode::_ready': Method not found."});
}

TEST_F(SignalTest, PropertiesGoThroughTheirBoundAccessors) {
    receiver->set("speed", 2.5);
    EXPECT_EQ(receiver->speed, 2.5);
    EXPECT_EQ(static_cast<double>(receiver->get("speed")), 2.5);
    Timer* timer = memnew(Timer);
    timer->set("wait_time", 0.25);
    timer->set("one_shot", true);
    EXPECT_EQ(timer->get_wait_time(), 0.25);
    EXPECT_TRUE(timer->is_one_shot());
    memdelete(timer);
}

TEST(ObjectTest, ClassNamesAndCasts) {
    RecorderNode* node = make_node("N");
    Object* object = node;
    EXPECT_EQ(node->get_class(), String("RecorderNode"));
    EXPECT_TRUE(node->is_class("Node"));
    EXPECT_TRUE(node->is_class("RecorderNode"));
    EXPECT_FALSE(node->is_class("Timer"));
    EXPECT_EQ(Object::cast_to<RecorderNode>(object), node);
    EXPECT_EQ(Object::cast_to<Timer>(object), nullptr);
    EXPECT_EQ(RecorderNode::get_class_static(), StringName("RecorderNode"));
    EXPECT_EQ(RecorderNode::get_parent_class_static(), StringName("Node"));
    memdelete(node);
}

TEST(ObjectTest, MetaData) {
    headless::clear_engine_messages();
    Node* node = memnew(Node);
    node->set_meta("player_id", int64_t(-9));
    EXPECT_TRUE(node->has_meta("player_id"));
    EXPECT_EQ(static_cast<int64_t>(node->get_meta("player_id")), -9);
    EXPECT_EQ(node->get_meta("absent", 3), Variant(3));
    EXPECT_TRUE(engine_errors().empty());
    node->get_meta("absent");
    EXPECT_EQ(engine_errors().size(), 1u);
    node->remove_meta("player_id");
    EXPECT_FALSE(node->has_meta("player_id"));
    memdelete(node);
    headless::clear_engine_messages();
}

TEST(ObjectTest, ReferenceCountedObjectsLiveWhileReferenced) {
    ObjectID id;
    {
        Ref<RefCounted> a;
        a.instantiate();
        id = ObjectID(a->get_instance_id());
        Ref<RefCounted> b = a;
        EXPECT_EQ(a->get_reference_count(), 2);
        Variant held = a;
        EXPECT_EQ(a->get_reference_count(), 3);
        a.unref();
        b.unref();
        EXPECT_NE(UtilityFunctions::instance_from_id(static_cast<int64_t>(static_cast<uint64_t>(id))), nullptr);
    }
    EXPECT_EQ(UtilityFunctions::instance_from_id(static_cast<int64_t>(static_cast<uint64_t>(id))), nullptr);
}

} // namespace
