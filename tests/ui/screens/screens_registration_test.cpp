// The screens as the engine sees them: ordinary Control classes in their fixed
// place after the services, with their bound methods under the resolver's names.
#include "brondavel_test/engine_fixture.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ui_test {
namespace {

std::string resolved(const std::string& screen, const std::string& signature, const std::string& method) {
    return "static constexpr const char* FunctionNameResolver::resolve() [with T = " + screen + "; " + signature +
           " = &" + screen + "::" + method + "]";
}

TEST(ScreensRegistration, ScreensFollowTheServicesInTheirFixedOrder) {
    brondavel_test::start_engine();
    std::vector<std::string> names;
    for (const auto& summary : headless::classes()) {
        names.push_back(summary.name);
    }
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("HomeScreen"), static_cast<long>(names.size()));
    EXPECT_LT(at("Settings"), at("HomeScreen"));
    EXPECT_LT(at("HomeScreen"), at("GameOverScreen"));
    EXPECT_LT(at("GameOverScreen"), at("LoadingScreen"));
    for (const char* screen : {"HomeScreen", "GameOverScreen", "LoadingScreen"}) {
        const headless::ClassSummary summary = headless::class_summary(screen);
        EXPECT_EQ(summary.parent, "Control") << screen;
        EXPECT_FALSE(summary.runtime) << screen;
        EXPECT_FALSE(summary.is_abstract) << screen;
        EXPECT_FALSE(summary.is_virtual) << screen;
    }
}

TEST(ScreensRegistration, BoundMethodsInTheirOrderUnderTheResolversNames) {
    brondavel_test::start_engine();
    const std::string plain = "void (T::* Method)()";
    const std::string constant = "void (T::* Method)() const";
    EXPECT_EQ(headless::class_methods("HomeScreen"),
              (std::vector<std::string>{resolved("HomeScreen", constant, "on_play_clicked"),
                                        resolved("HomeScreen", constant, "on_settings_clicked"),
                                        resolved("HomeScreen", plain, "on_quit_clicked")}));
    EXPECT_EQ(headless::class_methods("GameOverScreen"),
              (std::vector<std::string>{resolved("GameOverScreen", constant, "on_play_again_button_clicked"),
                                        resolved("GameOverScreen", constant, "on_quit_button_clicked")}));
    EXPECT_EQ(headless::class_methods("LoadingScreen"),
              (std::vector<std::string>{resolved("LoadingScreen", plain, "on_timer_tick"),
                                        resolved("LoadingScreen", plain, "switch_to_next_scene"),
                                        resolved("LoadingScreen", plain, "update_description_label")}));
}

} // namespace
} // namespace ui_test
