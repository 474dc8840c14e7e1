// The host program in drive mode, driven through HostProcess: a table of
// commands against the home screen, the exit codes, and no host left running
// once its driver is gone.
#include "drive/child_process.hpp"
#include "drive/host_process.hpp"
#include "drive/room_server_process.hpp"

#include "brondavel_test/temp_dir.hpp"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using brondavel_drive::HostLaunch;
using brondavel_drive::HostProcess;

constexpr const char* HOME = "/root/HomeScreen";

brondavel_drive::ChildLaunch child_launch(const std::filesystem::path& p_program, std::vector<std::string> p_args) {
    brondavel_drive::ChildLaunch launch;
    launch.program = p_program;
    launch.args = std::move(p_args);
    // SDL's dummy driver for any host these start (the holder's host inherits
    // it): left to choose, SDL takes ALSA, whose device-watching thread the
    // voice service's stop waits for, and under ThreadSanitizer on busy cores
    // that thread, at the lowest priority, took over a minute to end.
    launch.environment = {"SDL_AUDIODRIVER=dummy"};
    return launch;
}

HostLaunch home_launch(const brondavel_test::TempDir& p_dir) {
    HostLaunch launch;
    launch.program = BRONDAVEL_HOST_BINARY;
    launch.project = BRONDAVEL_GAME_DIR;
    launch.user_dir = p_dir.path() / "user";
    launch.args = {"--fixed-fps", "60"};
    launch.environment = {"SDL_AUDIODRIVER=dummy"};
    return launch;
}

bool is_png(const std::filesystem::path& p_file) {
    return brondavel_test::read_file(p_file).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

struct CommandCase {
    std::string command;
    bool ok;
    std::string value; // the reply's value, or for errors the start of the reason
};

TEST(Drive, CommandsAgainstTheHomeScreen) {
    brondavel_test::TempDir dir("brondavel-drive");
    HostProcess host(home_launch(dir));
    const std::string shot = (dir.path() / "home.png").string();
    const std::string home = HOME;
    const std::vector<CommandCase> cases = {
        {"wait-scene res://screens/HomeScreen.tscn", true, ""},
        {"wait-node " + home + "/PlayButton", true, ""},
        {"wait-text " + home + "/VersionLabel 0.0.0_585", true, ""},
        {"wait-text", false, "usage: wait-text PATH TEXT"},
        {"get " + home + "/TitleLabel text", true, "Brondavel"},
        {"get " + home + "/PlayButton disabled", true, "false"},
        {"call " + home + "/TitleLabel get_text", true, "Brondavel"},
        {"wait-prop " + home + "/QuitButton text Quit 5", true, ""},
        {"frames 3", true, ""},
        {"screenshot " + shot, true, shot},
        {"screenshot " + (dir.path() / "missing" / "home.png").string(), false, "screenshot: "},
        {"get /root/NoSuchNode text", false, "no node /root/NoSuchNode"},
        {"click /root/NoSuchNode", false, "no node /root/NoSuchNode"},
        {"call " + home + "/TitleLabel no_such_method", false, "no method no_such_method"},
        {"click /root/SignalCarrier", false, "/root/SignalCarrier is not a Control"},
        {"frames many", false, "usage: frames N"},
        {"get " + home, false, "usage: get PATH PROPERTY"},
        {"key NoSuchKey", false, "usage: key NAME"},
        {"action-press no_such_action", false, "no action no_such_action"},
        {"select " + home + "/PlayButton 0", false, home + "/PlayButton is neither"},
        {"fly away", false, "usage: unknown command 'fly'"},
        {"", false, "usage: empty command"},
        {"wait-node /root/NoSuchNode 0.2", false, "timeout after 0.2 s: no node /root/NoSuchNode"},
        {"wait-prop " + home + "/TitleLabel text Elsewhere 0.2", false, "timeout after 0.2 s: text of"},
        // A wait for a 3D node to leave a place answers with where it stands.
        {"wait-away /root/Far 0 0 0 1 0.2", false, "timeout after 0.2 s: /root/Far stands at no Node3D"},
        {"wait-away " + home + " 0 0 0 1 0.2", false, "timeout after 0.2 s: " + home + " stands at no Node3D"},
        {"wait-away " + home + " 0 0 north 1", false, "usage: wait-away PATH X Y Z DISTANCE"},
        {"frame-times now", false, "usage: frame-times [reset]"},
        {"action-press ui_up", true, ""},
        {"action-release ui_up", true, ""},
        {"key Escape", true, ""},
        // A click whose effect shows: the settings screen replaces the home screen.
        {"click " + home + "/SettingsButton", true, ""},
        {"wait-scene res://screens/settings_screen.tscn", true, ""},
        {"wait-node /root/SettingsScreen", true, ""},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.command);
        const HostProcess::Reply reply = host.send(c.command);
        EXPECT_EQ(reply.ok, c.ok) << reply.line << "\n" << host.log();
        if (c.ok) {
            EXPECT_EQ(reply.value, c.value) << reply.line;
        } else {
            EXPECT_EQ(reply.value.rfind(c.value, 0), 0u) << reply.line;
        }
    }
    EXPECT_TRUE(is_png(shot));
    EXPECT_EQ(host.quit(), 0) << host.log();
    // Every reply line was one of ours and nothing else the host printed looks like one.
    size_t replies = 0;
    for (const std::string& line : host.child().output_lines()) {
        if (line.rfind("drive ", 0) == 0) {
            ++replies;
            EXPECT_TRUE(line.rfind("drive ok", 0) == 0 || line.rfind("drive error ", 0) == 0) << line;
        }
    }
    EXPECT_EQ(replies, cases.size() + 1);
}

TEST(Drive, FrameTimesCountTheFramesSinceAReset) {
    brondavel_test::TempDir dir("brondavel-drive");
    // On the real clock, which paces frames at 60 a second at most.
    HostLaunch launch = home_launch(dir);
    launch.args.clear();
    HostProcess host(launch);
    ASSERT_TRUE(host.send("wait-scene res://screens/HomeScreen.tscn").ok) << host.log();
    ASSERT_TRUE(host.send("frames 200").ok);
    ASSERT_TRUE(host.send("frame-times reset").ok);
    ASSERT_TRUE(host.send("frames 30").ok);
    const HostProcess::Reply reply = host.send("frame-times");
    ASSERT_TRUE(reply.ok) << reply.line;
    // "frames N median M p99 P longest L" (ms): the 29 intervals between those 30 frames, and
    // those of the frames the host ran by itself between the commands, not the 200 before the reset.
    std::istringstream words(reply.value);
    std::string frames, median, p99, longest;
    size_t count = 0;
    double median_ms = 0, p99_ms = 0, longest_ms = 0;
    ASSERT_TRUE(words >> frames >> count >> median >> median_ms >> p99 >> p99_ms >> longest >> longest_ms)
        << reply.value;
    EXPECT_EQ(frames + median + p99 + longest, "framesmedianp99longest");
    EXPECT_GE(count, 29u);
    EXPECT_LT(count, 200u);
    EXPECT_GE(median_ms, 16.0);
    EXPECT_LE(median_ms, p99_ms);
    EXPECT_LE(p99_ms, longest_ms);
    EXPECT_EQ(host.quit(), 0) << host.log();
}

struct ExitCase {
    std::string name;
    std::vector<std::string> commands;
    bool close_input; // else the last command ends the run
    int exit_code;
};

TEST(Drive, ExitCodes) {
    const std::vector<ExitCase> cases = {
        {"quit", {"frames 2", "quit"}, false, 0},
        {"quit with a code", {"quit 3"}, false, 3},
        {"end of input", {"frames 2"}, true, 0},
        // The game's own Quit button ends the run with the game's code.
        {"game quits", {"click /root/HomeScreen/QuitButton"}, false, 0},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        brondavel_test::TempDir dir("brondavel-drive");
        HostProcess host(home_launch(dir));
        ASSERT_TRUE(host.send("wait-node /root/HomeScreen/QuitButton").ok) << host.log();
        for (const std::string& command : c.commands) {
            EXPECT_TRUE(host.send(command).ok) << command << "\n" << host.log();
        }
        const int code = c.close_input ? host.end_input() : host.child().wait_exit(std::chrono::seconds(30));
        EXPECT_EQ(code, c.exit_code) << host.log();
    }
}

TEST(Drive, TheGameQuittingEndsAWait) {
    brondavel_test::TempDir dir("brondavel-drive");
    HostProcess host(home_launch(dir));
    ASSERT_TRUE(host.send("click /root/HomeScreen/QuitButton").ok) << host.log();
    const HostProcess::Reply reply = host.send("wait-node /root/NoSuchNode 60");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value.rfind("quit: the game quit", 0), 0u) << reply.line;
    EXPECT_EQ(host.child().wait_exit(std::chrono::seconds(30)), 0) << host.log();
}

TEST(Drive, TheHelpListsDriveMode) {
    brondavel_drive::ChildProcess help(child_launch(BRONDAVEL_HOST_BINARY, {"--help"}));
    EXPECT_EQ(help.wait_exit(std::chrono::seconds(30)), 0);
    help.wait_output([](const auto&) { return false; }, std::chrono::seconds(30)); // until the output ends
    EXPECT_NE(help.log().find("--drive"), std::string::npos) << help.log();
}

// True once the process is gone; as this process's child (or adopted one) it is reaped.
bool ended_within(pid_t p_pid, std::chrono::seconds p_ceiling, int& r_code) {
    const auto deadline = std::chrono::steady_clock::now() + p_ceiling;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(p_pid, &status, WNOHANG);
        if (done == p_pid) {
            r_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (done < 0 && errno == ECHILD) {
            r_code = -1;
            return ::kill(p_pid, 0) != 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Drive, NoHostOutlivesAKilledDriver) {
    // Orphans of this test come to it, so it can see the host end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    brondavel_test::TempDir dir("brondavel-drive");
    brondavel_drive::ChildProcess holder(child_launch(
        BRONDAVEL_HOLDER_BINARY, {BRONDAVEL_HOST_BINARY, BRONDAVEL_GAME_DIR, (dir.path() / "user").string()}));
    std::string line;
    ASSERT_TRUE(holder.wait_output(
        [&](const std::vector<std::string>& p_lines) {
            for (const std::string& candidate : p_lines) {
                if (candidate.rfind("host ", 0) == 0) {
                    line = candidate;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(60)))
        << holder.log();
    const pid_t host = static_cast<pid_t>(std::stol(line.substr(5)));
    ASSERT_EQ(::kill(host, 0), 0);
    holder.signal_group(SIGKILL);
    EXPECT_EQ(holder.wait_exit(std::chrono::seconds(30)), 128 + SIGKILL);
    // The host's input ends with its driver: it quits by itself.
    int code = -1;
    EXPECT_TRUE(ended_within(host, std::chrono::seconds(60), code));
    EXPECT_EQ(code, 0);
}

TEST(Drive, ADroppedHelperTakesItsHostWithIt) {
    brondavel_test::TempDir dir("brondavel-drive");
    pid_t host_pid = -1;
    {
        HostProcess host(home_launch(dir));
        ASSERT_TRUE(host.send("frames 1").ok) << host.log();
        host_pid = host.pid();
        // Busy in a long wait when the helper goes.
        host.child().write_line("wait-node /root/NoSuchNode 600");
    }
    EXPECT_EQ(::kill(host_pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(Drive, TheSyncServerPropertyFileNamesTheServerForThatHostOnly) {
    brondavel_test::TempDir dir("brondavel-drive");
    brondavel_drive::SyncServerTarget target;
    target.port = 4433;
    target.certificate = dir.path() / "server.pem";
    target.game_version = "1.2.3";
    const std::filesystem::path file = brondavel_drive::write_sync_server_config(dir.path() / "user", target);
    EXPECT_EQ(file, dir.path() / "user" / "brondavel.info");
    // The game's reader: Boost's INFO parser.
    boost::property_tree::ptree config;
    ASSERT_NO_THROW(boost::property_tree::read_info(file.string(), config));
    EXPECT_TRUE(config.get<bool>("enabled", false));
    EXPECT_EQ(config.get<std::string>("game.sync_server.host", ""), "localhost");
    EXPECT_EQ(config.get<std::string>("game.sync_server.port", ""), "4433");
    EXPECT_EQ(config.get<std::string>("game.version", ""), "1.2.3");
}

TEST(Drive, TheRoomServerComesUpOnAFreePortWithItsCertificate) {
    brondavel_test::TempDir dir("brondavel-drive");
    brondavel_drive::RoomServerLaunch launch;
    launch.program = BRONDAVEL_SYNC_SERVER_BINARY;
    launch.certificate = dir.path() / "server.pem";
    brondavel_drive::RoomServerProcess server(launch);
    EXPECT_EQ(server.address(), "127.0.0.1");
    EXPECT_GT(server.port(), 0);
    EXPECT_NE(brondavel_test::read_file(server.certificate()).find("BEGIN CERTIFICATE"), std::string::npos);
}

} // namespace
