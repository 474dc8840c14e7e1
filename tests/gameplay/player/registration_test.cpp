// The player character in the engine's class database: its place in the
// registration order, its base and the names its methods are bound under.
#include "brondavel_test/engine_fixture.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(PlayerRegistration, TheCharacterRegistersFirstOfTheGameplayClasses) {
    brondavel_test::start_engine();
    const std::vector<std::string> order = {"RomanSoldier", "Gold", "FallingSpear", "Enemy", "EnemyManager"};
    std::vector<std::string> registered;
    for (const auto& summary : headless::classes()) {
        if (std::find(order.begin(), order.end(), summary.name) != order.end()) {
            registered.push_back(summary.name);
        }
    }
    EXPECT_EQ(registered, order);
    const auto summary = headless::class_summary("RomanSoldier");
    EXPECT_EQ(summary.parent, "CharacterBody3D");
    EXPECT_FALSE(summary.runtime);
}

TEST(PlayerRegistration, BoundNamesFollowTheResolverRule) {
    brondavel_test::start_engine();
    // The touch controls' attack signals and the hit areas' body signals.
    EXPECT_EQ(headless::class_methods("RomanSoldier"),
              (std::vector<std::string>{
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = RomanSoldier; void (T::* "
                  "Method)() = &RomanSoldier::touch_simple_attack]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = RomanSoldier; void (T::* "
                  "Method)() = &RomanSoldier::touch_spin_attack]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = RomanSoldier; void (T::* "
                  "Method)(godot::Node3D*) = &RomanSoldier::enemy_enter_attack_range]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = RomanSoldier; void (T::* "
                  "Method)(godot::Node3D*) = &RomanSoldier::enemy_exit_attack_range]"}));
    EXPECT_TRUE(headless::class_properties("RomanSoldier").empty());
}

} // namespace
