// The spear and orbiter classes in the engine's class database: their place in
// the registration order, their bases and the names their methods are bound under.
#include "brondavel_test/engine_fixture.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The class database may list other classes between these seven, so only the listed names are
// kept, in the database's own order; the engine must be started before any class query.
TEST(SpearRegistration, SpearAndOrbiterClassesRegisterAtTheirPlace) {
    brondavel_test::start_engine();
    const std::vector<std::string> order = {"Gold",        "FallingSpear",         "Orbiter",         "Enemy",
                                            "GoldManager", "FallingSpearsManager", "HeartbeatManager"};
    std::vector<std::string> registered;
    for (const auto& summary : headless::classes()) {
        if (std::find(order.begin(), order.end(), summary.name) != order.end()) {
            registered.push_back(summary.name);
        }
    }
    // Both order and count matter: a swapped pair or a class listed twice makes the vectors
    // differ.
    EXPECT_EQ(registered, order);
    const struct {
        const char* name;
        const char* parent;
    } bases[] = {{"FallingSpear", "RigidBody3D"}, {"Orbiter", "Node3D"}, {"FallingSpearsManager", "Node"}};
    // Each spear-side class must report the given parent and must not be flagged as runtime.
    for (const auto& base : bases) {
        const auto summary = headless::class_summary(base.name);
        EXPECT_EQ(summary.parent, base.parent) << base.name;
        EXPECT_FALSE(summary.runtime) << base.name;
    }
}

TEST(SpearRegistration, BoundNames) {
    brondavel_test::start_engine();
    // These classes' bound names are the resolver's full signature text, not short method names,
    // so renaming a method or its class, or changing its parameter types, changes the expected
    // string.
    EXPECT_EQ(headless::class_methods("FallingSpear"),
              (std::vector<std::string>{
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = FallingSpear; void (T::* "
                  "Method)() = &FallingSpear::destroy_timer_timeout]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = FallingSpear; void (T::* "
                  "Method)(godot::Node*) = &FallingSpear::on_collision]"}));
    EXPECT_EQ(headless::class_methods("FallingSpearsManager"),
              (std::vector<std::string>{
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = FallingSpearsManager; void "
                  "(T::* Method)() = &FallingSpearsManager::spawn_local_spear]",
                  "static constexpr const char* FunctionNameResolver::resolve() [with T = FallingSpearsManager; void "
                  "(T::* Method)(int64_t, godot::Vector3) = &FallingSpearsManager::on_enemy_died]"}));
    // Orbiter's methods are bound under plain names; the vector comparison also fixes the order in
    // which they were bound.
    EXPECT_EQ(headless::class_methods("Orbiter"),
              (std::vector<std::string>{"set_instance_count", "get_instance_count", "set_orbit_speed",
                                        "get_orbit_speed", "set_orbit_radius", "get_orbit_radius", "set_orbit_resource",
                                        "get_orbit_resource", "set_is_enabled", "get_is_enabled", "on_collision"}));
    // Properties are checked by their shown names, in order, which differ from the setter and
    // getter names above.
    const auto properties = headless::class_properties("Orbiter");
    std::vector<std::string> names;
    for (const auto& property : properties) {
        names.push_back(property.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Instance count", "Orbit speed", "Orbit radius", "Orbit resource", "Enabled"}));
}

} // namespace
