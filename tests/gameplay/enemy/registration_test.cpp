// The gameplay classes in the engine's class database: their place in the
// registration order, the properties the scenes set and the bound names.
#include "brondavel_test/engine_fixture.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Starts the engine once for the whole suite, before its first test, so the TEST_F cases below
// query a registry that is already filled.
class GameplayRegistration : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
};

// Uses no fixture, so it starts the engine itself. The registry is filtered down to the listed
// names while keeping the registry's own order, so the equality below fails if any class is
// absent, registered twice or out of place relative to the others; classes not in the list are
// ignored wherever they fall.
TEST(GameplayRegistrationOrder, GameplayClassesRegisterAtTheirPlaceAmongTheServices) {
    brondavel_test::start_engine();
    const std::vector<std::string> order = {
        "Gold",     "Enemy",          "EnemyManager", "GoldManager", "HeartbeatManager", "GameSessionData",
        "Settings", "DamageIndicator"};
    std::vector<std::string> registered;
    for (const auto& summary : headless::classes()) {
        if (std::find(order.begin(), order.end(), summary.name) != order.end()) {
            registered.push_back(summary.name);
        }
    }
    EXPECT_EQ(registered, order);
    // Each class's expected parent; every one must also report runtime as false.
    const struct {
        const char* name;
        const char* parent;
    } bases[] = {{"Gold", "RigidBody3D"},
                 {"Enemy", "CharacterBody3D"},
                 {"EnemyManager", "Node3D"},
                 {"GoldManager", "Node"},
                 {"DamageIndicator", "Control"}};
    for (const auto& base : bases) {
        const auto summary = headless::class_summary(base.name);
        EXPECT_EQ(summary.parent, base.parent) << base.name;
        EXPECT_FALSE(summary.runtime) << base.name;
    }
}

// The indexes follow the order in which the class declares its properties, so adding or reordering
// one shifts them; only the first property's setter and the last one's getter are checked.
TEST_F(GameplayRegistration, EnemyOffersItsThreeProperties) {
    const auto properties = headless::class_properties("Enemy");
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0].name, "Type Id");
    EXPECT_EQ(properties[0].type, godot::Variant::INT);
    EXPECT_EQ(properties[0].setter, "set_enemy_type");
    EXPECT_EQ(properties[1].name, "Death velocity");
    EXPECT_EQ(properties[1].type, godot::Variant::VECTOR3);
    EXPECT_EQ(properties[2].name, "Animation Player Path");
    EXPECT_EQ(properties[2].type, godot::Variant::NODE_PATH);
    EXPECT_EQ(properties[2].getter, "get_animation_player_path");
}

// Handlers bound through FunctionNameResolver are listed under the full signature text that
// resolve() yields for the member pointer, so renaming a handler or changing its parameter types
// changes its bound name. The two managers' lists are compared whole and in order, while for Enemy
// only one entry is looked for.
TEST_F(GameplayRegistration, BoundNamesFollowTheResolverRule) {
    const auto enemy = headless::class_methods("Enemy");
    EXPECT_NE(std::find(enemy.begin(), enemy.end(),
                        "static constexpr const char* FunctionNameResolver::resolve() [with T = Enemy; void (T::* "
                        "Method)() = &Enemy::on_death_timer_tick]"),
              enemy.end());
    EXPECT_EQ(headless::class_methods("GoldManager"),
              (std::vector<std::string>{
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = GoldManager; void (T::* "
                  "Method)(int64_t) = &GoldManager::on_gold_collected]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = GoldManager; void (T::* "
                  "Method)(int64_t, godot::Vector3) = &GoldManager::on_enemy_died]"}));
    // The hub's "signal_enemy_died" carries the id and the position; the
    // binding layer refuses a call with more arguments than declared.
    EXPECT_EQ(headless::class_methods("EnemyManager"),
              (std::vector<std::string>{
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = EnemyManager; void (T::* "
                  "Method)() = &EnemyManager::on_enemy_spawn_timer_tick]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = EnemyManager; void (T::* "
                  "Method)(int64_t, godot::Vector3) = &EnemyManager::on_enemy_died]",
                  "get_live_enemy_ids"}));
    // The enemy manager exposes no properties to the scenes, Gold binds its accessor pair under
    // plain names and DamageIndicator binds nothing.
    EXPECT_TRUE(headless::class_properties("EnemyManager").empty());
    EXPECT_EQ(headless::class_methods("Gold"), (std::vector<std::string>{"set_gold_value", "get_gold_value"}));
    EXPECT_TRUE(headless::class_methods("DamageIndicator").empty());
}

} // namespace
