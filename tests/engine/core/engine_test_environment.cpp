#include "engine_test_environment.hpp"

#include <gtest/gtest.h>

using namespace godot;

std::vector<std::string>& callback_log() {
    static std::vector<std::string> log;
    return log;
}

void RecorderNode::_bind_methods() {
    ClassDB::bind_method(D_METHOD("on_id", "id"), &RecorderNode::on_id);
    ClassDB::bind_method(D_METHOD("on_id_and_text", "id", "text"), &RecorderNode::on_id_and_text);
    ClassDB::bind_method(D_METHOD("on_nothing"), &RecorderNode::on_nothing);
    ClassDB::bind_method(D_METHOD("on_node", "node"), &RecorderNode::on_node);
    ClassDB::bind_method(D_METHOD("twice", "value"), &RecorderNode::twice);
    ClassDB::bind_method(D_METHOD("note", "what"), &RecorderNode::note);
    ClassDB::bind_method(D_METHOD("note_timer"), &RecorderNode::note_timer);
    ClassDB::bind_method(D_METHOD("note_freed"), &RecorderNode::note_freed);
    ClassDB::bind_method(D_METHOD("set_speed", "speed"), &RecorderNode::set_speed);
    ClassDB::bind_method(D_METHOD("get_speed"), &RecorderNode::get_speed);
    ClassDB::add_property("RecorderNode", PropertyInfo(Variant::FLOAT, "speed"), "set_speed", "get_speed");
    ClassDB::add_signal("RecorderNode",
                        MethodInfo("fired", PropertyInfo(Variant::INT, "id"), PropertyInfo(Variant::STRING, "text")));
    ClassDB::add_signal("RecorderNode", MethodInfo("bare"));
}

std::vector<std::string> engine_errors() {
    std::vector<std::string> out;
    for (const auto& m : headless::engine_messages()) {
        if (!m.warning) {
            out.push_back(m.text);
        }
    }
    return out;
}

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        headless::set_print_engine_messages(false);
        headless::initialize();
        ClassDB::register_class<RecorderNode>();
        ClassDB::register_class<PlainNode>();
        headless::use_fixed_clock(60.0);
        // The engine tests lay controls out on the game's window; the engine's
        // own, without a project that gives a size, is 64x64.
        headless::set_screen_size(Vector2(1152, 648));
    }
    void TearDown() override { headless::shutdown(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment());

} // namespace
