#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/game_scenes.hpp"

#include "register_types.hpp"

#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <headless/extension.hpp>
#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace brondavel_test {

namespace {

std::unique_ptr<headless::ExtensionLibrary>& library() {
    static auto* l = new std::unique_ptr<headless::ExtensionLibrary>();
    return *l;
}

class EngineEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        headless::shutdown();
        if (library()) {
            library()->deinitialize();
            library().reset();
        }
    }
};

} // namespace

void start_engine() {
    if (library()) {
        return;
    }
    headless::set_print_engine_messages(false);
    headless::use_fixed_clock(60.0);
    headless::initialize();
    std::string error;
    library() = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
    if (!library()) {
        throw std::runtime_error("the game library refused to load: " + error);
    }
    library()->initialize();
    // The window the game's project asks for, as the engine opens it at start-up.
    std::string project_error;
    if (const auto project = headless::read_project(game_dir(), project_error)) {
        headless::apply_window_size(*project);
    }
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment());
}

void EngineTest::SetUp() {
    start_engine();
    headless::clear_engine_messages();
    root_children_before.clear();
    for (int32_t i = 0; i < headless::root()->get_child_count(); ++i) {
        root_children_before.push_back(headless::root()->get_child(i)->get_instance_id());
    }
}

void EngineTest::TearDown() {
    godot::Window* root = headless::root();
    for (int32_t i = root->get_child_count() - 1; i >= 0; --i) {
        godot::Node* child = root->get_child(i);
        uint64_t id = child->get_instance_id();
        if (std::find(root_children_before.begin(), root_children_before.end(), id) == root_children_before.end()) {
            godot::memdelete(child);
        }
    }
    headless::flush_deferred_calls();
    headless::clear_engine_messages();
}

void EngineTest::add_node_to_root(godot::Node* p_node) { headless::root()->add_child(p_node); }

} // namespace brondavel_test
