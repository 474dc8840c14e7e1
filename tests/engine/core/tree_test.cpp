#include "engine_test_environment.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <gtest/gtest.h>

using namespace godot;

namespace {

class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        callback_log().clear();
        headless::clear_engine_messages();
    }
    void TearDown() override {
        for (ObjectID id : owned) {
            if (Object* o = UtilityFunctions::instance_from_id(static_cast<int64_t>(static_cast<uint64_t>(id)))) {
                memdelete(o);
            }
        }
        headless::clear_engine_messages();
    }

    // A(B(D), C), outside the tree.
    RecorderNode* build_subtree() {
        RecorderNode* a = make_node("A");
        RecorderNode* b = make_node("B");
        a->add_child(b);
        b->add_child(make_node("D"));
        a->add_child(make_node("C"));
        own(a);
        return a;
    }

    void own(Node* p_node) { owned.push_back(ObjectID(p_node->get_instance_id())); }
    std::vector<ObjectID> owned;
};

std::vector<std::string> only(const std::string& p_callback) {
    std::vector<std::string> out;
    for (const auto& e : callback_log()) {
        if (e.size() > p_callback.size() &&
            e.compare(e.size() - p_callback.size(), p_callback.size(), p_callback) == 0) {
            out.push_back(e.substr(0, e.find(':')));
        }
    }
    return out;
}

TEST_F(TreeTest, EnterTopDownReadyBottomUpBeforeAddChildReturns) {
    RecorderNode* a = build_subtree();
    EXPECT_TRUE(callback_log().empty()); // nothing happens outside the tree
    headless::root()->add_child(a);
    EXPECT_EQ(callback_log(), (std::vector<std::string>{"A:enter", "B:enter", "D:enter", "C:enter", "D:ready",
                                                        "B:ready", "C:ready", "A:ready"}));
}

TEST_F(TreeTest, ExitRunsChildrenFirstAndReadyRunsOnce) {
    RecorderNode* a = build_subtree();
    headless::root()->add_child(a);
    callback_log().clear();
    headless::root()->remove_child(a);
    EXPECT_EQ(callback_log(), (std::vector<std::string>{"C:exit", "D:exit", "B:exit", "A:exit"}));
    EXPECT_FALSE(a->is_inside_tree());

    callback_log().clear();
    headless::root()->add_child(a);
    EXPECT_EQ(only("ready"), std::vector<std::string>{});
    EXPECT_EQ(only("enter").size(), 4u);
}

TEST_F(TreeTest, FreeingANodeInTheTreeRunsItsExitFirst) {
    RecorderNode* a = build_subtree();
    headless::root()->add_child(a);
    callback_log().clear();
    memdelete(a);
    EXPECT_EQ(callback_log(), (std::vector<std::string>{"C:exit", "D:exit", "B:exit", "A:exit"}));
    EXPECT_EQ(headless::root()->get_node_or_null("A"), nullptr);
}

TEST_F(TreeTest, SiblingNamesStayUnique) {
    Node* parent = make_node<Node>("Parent");
    own(parent);
    Node* first = make_node<Node>("Enemy");
    Node* second = make_node<Node>("Enemy");
    Node* third = make_node<Node>("Enemy");
    Node* unnamed = memnew(Node);
    parent->add_child(first);
    parent->add_child(second);
    parent->add_child(third, true);
    parent->add_child(unnamed);
    EXPECT_EQ(String(first->get_name()), String("Enemy"));
    EXPECT_EQ(String(second->get_name()), String("@Enemy@2"));
    EXPECT_EQ(String(third->get_name()), String("Enemy2"));
    EXPECT_TRUE(String(unnamed->get_name()).begins_with("@Node@"));
    second->set_name("Enemy");
    EXPECT_NE(String(second->get_name()), String("Enemy"));
}

TEST_F(TreeTest, PathsResolveFromRoot) {
    RecorderNode* a = build_subtree();
    headless::root()->add_child(a);
    Node* b = a->get_node<Node>("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(String(b->get_path()), String("/root/A/B"));
    EXPECT_EQ(headless::root()->get_node<Node>("/root/A/B/D"), b->get_node<Node>("D"));
    EXPECT_EQ(b->get_node<RecorderNode>("../C"), a->get_node<RecorderNode>("C"));
    EXPECT_EQ(b->get_node<Node>("/root"), headless::root());
    EXPECT_EQ(headless::root()->get_node_or_null("/root/Nope"), nullptr);
    EXPECT_TRUE(engine_errors().empty());
    EXPECT_EQ(headless::root()->get_node<Node>("/root/Nope"), nullptr);
    EXPECT_EQ(engine_errors().size(), 1u);
    EXPECT_EQ(a->get_node<Timer>("B"), nullptr); // wrong class
    EXPECT_EQ(String(a->get_path_to(b->get_node<Node>("D"))), String("B/D"));
}

TEST_F(TreeTest, AddChildRefusals) {
    Node* parent = make_node<Node>("P");
    Node* other = make_node<Node>("O");
    own(parent);
    own(other);
    Node* child = make_node<Node>("X");
    parent->add_child(child);
    other->add_child(child);
    EXPECT_EQ(child->get_parent(), parent);
    child->add_child(parent);
    EXPECT_EQ(parent->get_parent(), nullptr);
    parent->add_child(parent);
    EXPECT_EQ(engine_errors().size(), 3u);
}

// A child that tries to add a sibling while its parent is notifying children.
class EagerChild : public Node {
    GDCLASS(EagerChild, Node)

public:
    void _ready() override {
        Node* sibling = memnew(Node);
        get_parent()->add_child(sibling);
        if (sibling->get_parent() == nullptr) {
            memdelete(sibling);
            refused = true;
        }
    }
    bool refused = false;

protected:
    static void _bind_methods() {}
};

TEST_F(TreeTest, AParentBusyWithItsChildrenRefusesNewOnes) {
    ClassDB::register_class<EagerChild>();
    Node* parent = make_node<Node>("Busy");
    own(parent);
    auto* child = memnew(EagerChild);
    parent->add_child(child);
    headless::root()->add_child(parent);
    EXPECT_TRUE(child->refused);
    EXPECT_EQ(parent->get_child_count(), 1);
    ASSERT_EQ(engine_errors().size(), 1u);
    EXPECT_NE(engine_errors()[0].find("busy setting up children"), std::string::npos);
}

TEST_F(TreeTest, QueueFreeWaitsForTheEndOfTheFrame) {
    RecorderNode* a = build_subtree();
    headless::root()->add_child(a);
    ObjectID id(a->get_instance_id());
    a->queue_free();
    a->queue_free();
    EXPECT_TRUE(a->is_queued_for_deletion());
    EXPECT_NE(UtilityFunctions::instance_from_id(static_cast<int64_t>(static_cast<uint64_t>(id))), nullptr);
    headless::step();
    EXPECT_EQ(UtilityFunctions::instance_from_id(static_cast<int64_t>(static_cast<uint64_t>(id))), nullptr);
    EXPECT_TRUE(engine_errors().empty());
}

TEST_F(TreeTest, TreeSignals) {
    RecorderNode* watcher = make_node("Watcher");
    own(watcher);
    Node* n = make_node<Node>("Signalled");
    own(n);
    ASSERT_EQ(n->connect("tree_entered", Callable(watcher, "on_nothing")), OK);
    ASSERT_EQ(n->connect("ready", Callable(watcher, "on_nothing")), OK);
    ASSERT_EQ(n->connect("tree_exiting", Callable(watcher, "on_nothing")), OK);
    ASSERT_EQ(n->connect("tree_exited", Callable(watcher, "on_nothing")), OK);
    ASSERT_EQ(headless::root()->connect("child_entered_tree", Callable(watcher, "on_node")), OK);
    headless::root()->add_child(n);
    headless::root()->remove_child(n);
    headless::root()->disconnect("child_entered_tree", Callable(watcher, "on_node"));
    EXPECT_EQ(watcher->received,
              (std::vector<std::string>{"nothing", "node:Signalled", "nothing", "nothing", "nothing"}));
}

} // namespace
