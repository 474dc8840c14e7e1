#include "brondavel_test/engine_fixture.hpp"

#include "autoload/game_life_cycle_manager.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/settings.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/window.hpp>
#include <headless/class_registry.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> SERVICES = {"GameLifeCycleManager", "GameSessionData", "GlobalSignalCarrier",
                                           "Settings"};

class RegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
    void TearDown() override {
        headless::set_editor_hint(false);
        headless::set_user_dir({});
    }
};

TEST_F(RegistrationTest, ServicesAreRuntimeNodesInTheirFixedOrder) {
    std::vector<std::string> registered;
    for (const auto& summary : headless::classes()) {
        if (std::find(SERVICES.begin(), SERVICES.end(), summary.name) != SERVICES.end()) {
            registered.push_back(summary.name);
            EXPECT_TRUE(summary.runtime) << summary.name;
            EXPECT_EQ(summary.parent, "Node") << summary.name;
        }
    }
    EXPECT_EQ(registered, SERVICES);
}

TEST_F(RegistrationTest, TheHubDeclaresItsThreeSignals) {
    std::vector<std::string> names;
    for (const auto& signal : headless::class_signals("GlobalSignalCarrier")) {
        names.push_back(std::string(godot::String(signal.name).utf8().get_data()));
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"signal_enemy_died", "signal_gold_collected", "signal_player_disconnected"}));
    EXPECT_TRUE(headless::class_methods("Settings").empty());
    EXPECT_TRUE(headless::class_methods("GameSessionData").empty());
}

TEST_F(RegistrationTest, InsideTheEditorServicesRunNoneOfTheirCode) {
    brondavel_test::TempDir user("brondavel-user");
    user.write("settings.cfg", "[voice_chat]\nenabled=true\n");
    headless::set_user_dir(user.path());
    headless::set_editor_hint(true);

    brondavel_test::LogCapture log;
    for (const auto& name : SERVICES) {
        godot::Object* object = headless::instantiate(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(godot::Object::cast_to<GameLifeCycleManager>(object), nullptr);
        EXPECT_EQ(godot::Object::cast_to<GameSessionData>(object), nullptr);
        EXPECT_EQ(godot::Object::cast_to<GlobalSignalCarrier>(object), nullptr);
        EXPECT_EQ(godot::Object::cast_to<Settings>(object), nullptr);
        auto* node = godot::Object::cast_to<godot::Node>(object);
        ASSERT_NE(node, nullptr) << name;
        headless::root()->add_child(node);
        headless::run_frames(2);
        node->queue_free();
        headless::step();
    }
    // Settings did not read its file.
    EXPECT_TRUE(log.records().empty());
}

TEST_F(RegistrationTest, OutsideTheEditorServicesAreTheirOwnClasses) {
    brondavel_test::TempDir user("brondavel-user");
    headless::set_user_dir(user.path());
    for (const auto& name : SERVICES) {
        godot::Object* object = headless::instantiate(name);
        auto* node = godot::Object::cast_to<godot::Node>(object);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(godot::String(node->get_class()), godot::String(name.c_str()));
        headless::root()->add_child(node);
        node->queue_free();
        headless::step();
    }
    godot::Object* settings = headless::instantiate("Settings");
    EXPECT_NE(godot::Object::cast_to<Settings>(settings), nullptr);
    godot::memdelete(settings);
}

} // namespace
