#pragma once

#include <godot_cpp/classes/node.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace brondavel_test {

// Starts the headless engine and loads the game library through its entry
// function, registering every class as the engine would; once per process.
// Engine error printing is switched off (tests read headless::engine_messages()).
void start_engine();

// Base fixture for tests of the library's nodes: the engine is running, and
// every node the test adds under "/root" is freed after the test.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a node under "/root" (entering the tree runs its callbacks).
    template <typename T>
    T* add_to_root(T* p_node) {
        add_node_to_root(p_node);
        return p_node;
    }

private:
    void add_node_to_root(godot::Node* p_node);
    std::vector<uint64_t> root_children_before;
};

} // namespace brondavel_test
