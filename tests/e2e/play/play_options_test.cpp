// The play program's command line: what each option sets, and the message of
// a malformed one.
#include "play_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PlayOptionCase {
    const char* name;
    std::vector<std::string> args;
    // What the options come to ("players=N seconds=S fps=A,B fault=F until=U"),
    // or the error when the line is refused.
    std::string expected;
};

std::string summary(const PlayOptions& options) {
    std::string fps;
    for (const double rate : options.fixed_fps) {
        fps += (fps.empty() ? "" : ",") + std::to_string(static_cast<int>(rate));
    }
    return "players=" + std::to_string(options.players) + " seconds=" + std::to_string(options.seconds) +
           " fps=" + fps + " fault=" + PlayOptions::fault_name(options.fault) +
           " until=" + PlayOptions::stage_name(options.until);
}

class PlayOptionTest : public ::testing::TestWithParam<PlayOptionCase> {};

TEST_P(PlayOptionTest, Parsed) {
    const PlayOptionCase& c = GetParam();
    std::string error;
    const auto options = PlayOptions::parse(c.args, error);
    EXPECT_EQ(options ? summary(*options) : error, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlayOptionTest,
    ::testing::Values(
        PlayOptionCase{"Defaults", {}, "players=2 seconds=60 fps= fault=none until=all"},
        PlayOptionCase{"Everything",
                       {"--players", "4", "--seconds", "10", "--fixed-fps", "30,1000,1", "--fault", "kill-server",
                        "--until", "game-over"},
                       "players=4 seconds=10 fps=30,1000,1 fault=kill-server until=game-over"},
        PlayOptionCase{"TooManyPlayers", {"--players", "5"}, "--players takes a number from 2 to 4, not '5'"},
        PlayOptionCase{"PlayersNotANumber", {"--players", "2x"}, "--players takes a number from 2 to 4, not '2x'"},
        PlayOptionCase{"ShortMatch", {"--seconds", "9"}, "--seconds takes a whole number from 10 to 3600, not '9'"},
        PlayOptionCase{
            "SecondsNotWhole", {"--seconds", "20.5"}, "--seconds takes a whole number from 10 to 3600, not '20.5'"},
        PlayOptionCase{"RateTooLow", {"--fixed-fps", "0.5"}, "--fixed-fps takes frame rates from 1 to 1000, not '0.5'"},
        PlayOptionCase{
            "RateNotANumber", {"--fixed-fps", "30,fast"}, "--fixed-fps takes frame rates from 1 to 1000, not 'fast'"},
        PlayOptionCase{"NoRealTimePlayer",
                       {"--fixed-fps", "30,30"},
                       "--fixed-fps: at least one player must run on real time (give fewer rates than players)"},
        PlayOptionCase{
            "UnknownFault", {"--fault", "crash"}, "--fault takes none, kill-peer or kill-server, not 'crash'"},
        PlayOptionCase{
            "UnknownStage", {"--until", "end"}, "--until takes home, lobby, room, game-over or all, not 'end'"},
        PlayOptionCase{"EmptyOutput", {"--output", ""}, "--output takes a folder"},
        PlayOptionCase{"MissingValue", {"--players", "3", "--seconds"}, "--seconds needs a value"},
        PlayOptionCase{"UnknownOption", {"--speed", "2"}, "unknown option '--speed'"}),
    [](const ::testing::TestParamInfo<PlayOptionCase>& info) { return std::string(info.param.name); });

} // namespace
