// The lobby screen as the engine sees it: an ordinary Control class between
// the settings and game-over screens, its handlers bound under the resolver's
// names.
#include "brondavel_test/engine_fixture.hpp"
#include "screens/lobby_screen.hpp"
#include "util/gd_bind.hpp"

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lobby_test {
namespace {

TEST(LobbyRegistration, AnOrdinaryControlAfterTheSettingsScreenAndBeforeTheGameOverScreen) {
    brondavel_test::start_engine();
    std::vector<std::string> names;
    for (const auto& summary : headless::classes()) {
        names.push_back(summary.name);
    }
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("LobbyScreen"), static_cast<long>(names.size()));
    EXPECT_LT(at("SettingsScreen"), at("LobbyScreen"));
    EXPECT_LT(at("LobbyScreen"), at("GameOverScreen"));
    const headless::ClassSummary summary = headless::class_summary("LobbyScreen");
    EXPECT_EQ(summary.parent, "Control");
    EXPECT_FALSE(summary.runtime);
}

TEST(LobbyRegistration, EveryHandlerIsBoundUnderItsResolverName) {
    brondavel_test::start_engine();
    const std::vector<std::string> methods = headless::class_methods("LobbyScreen");
    const std::vector<std::string> expected = {
        GDBind::name<&LobbyScreen::sync_on_connect>(),
        GDBind::name<&LobbyScreen::sync_on_message>(),
        GDBind::name<&LobbyScreen::sync_on_error>(),
        GDBind::name<&LobbyScreen::sync_on_close>(),
        GDBind::name<&LobbyScreen::on_request_join_room>(),
        GDBind::name<&LobbyScreen::on_request_leave_room>(),
        GDBind::name<&LobbyScreen::on_request_kick_player>(),
        GDBind::name<&LobbyScreen::on_request_ready_player>(),
        GDBind::name<&LobbyScreen::on_request_make_owner_player>(),
        GDBind::name<&LobbyScreen::on_request_change_character>(),
        GDBind::name<&LobbyScreen::on_player_microphone_volume_changed>(),
        GDBind::name<&LobbyScreen::on_request_send_message>(),
        GDBind::name<&LobbyScreen::on_typing>(),
        GDBind::name<&LobbyScreen::on_chat_typing>(),
        GDBind::name<&LobbyScreen::on_difficulty_changed>(),
        GDBind::name<&LobbyScreen::on_request_start_game>(),
        GDBind::name<&LobbyScreen::on_request_exit>(),
        GDBind::name<&LobbyScreen::gd_ice_candidate_gathering_complete>(),
        GDBind::name<&LobbyScreen::gd_ice_candidate_state_changed>(),
        GDBind::name<&LobbyScreen::on_mic_toggled>(),
    };
    EXPECT_EQ(methods, expected);
    EXPECT_EQ(std::string(GDBind::name<&LobbyScreen::gd_ice_candidate_state_changed>()),
              "static constexpr const char* FunctionNameResolver::resolve() [with T = LobbyScreen; void (T::* "
              "Method)(int64_t, int64_t, int32_t) = &LobbyScreen::gd_ice_candidate_state_changed]");
}

} // namespace
} // namespace lobby_test
