// Runs the built host program on project folders: the game project for a few
// frames, a fixture project with autoloads and a main scene, and the failures
// that must end with a clear message and a non-zero exit.
#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include "brondavel_test/peer_process.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct HostOutput {
    int exit_code = -1;
    std::string output; // standard output and standard error
};

HostOutput run_host(const std::vector<std::string>& p_args) {
    std::string command = BRONDAVEL_HOST_BINARY;
    for (const std::string& arg : p_args) {
        command += " '" + arg + "'";
    }
    command += " 2>&1";
    HostOutput run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), n);
    }
    int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool has(const HostOutput& p_run, const std::string& p_text) { return p_run.output.find(p_text) != std::string::npos; }

// The game project's .gdextension, so that fixtures load the real library.
std::string game_extension_file() {
    return brondavel_test::read_file(std::filesystem::path(BRONDAVEL_GAME_DIR) / "brondavel.gdextension");
}

void write_fixture(const brondavel_test::TempDir& p_dir) {
    p_dir.write("project.godot", "config_version=5\n\n[application]\n\nconfig/name=\"Fixture\"\n"
                                 "run/main_scene=\"res://screens/Home.tscn\"\n\n[autoload]\n\n"
                                 "SignalCarrier=\"*res://autoload/SignalCarrier.tscn\"\n"
                                 "GlobalGameSyncCoordinator=\"*res://autoload/Coordinator.tscn\"\n");
    p_dir.write("brondavel.gdextension", game_extension_file());
    p_dir.write("autoload/SignalCarrier.tscn", "[gd_scene format=3]\n\n[node name=\"SignalCarrier\" type=\"Node\"]\n");
    p_dir.write("autoload/Coordinator.tscn", "[gd_scene format=3]\n\n[node name=\"Coordinator\" type=\"Node\"]\n\n"
                                             "[node name=\"MultiplayerSyncTimer\" type=\"Timer\" parent=\".\"]\n");
    p_dir.write("screens/Home.tscn", "[gd_scene format=3]\n\n[node name=\"Home\" type=\"Control\"]\n");
}

TEST(HostRun, ASceneOf3DNodesPhysicsAndAnimationRuns) {
    // The engine tests' arena, with a plain character body in place of their walker class.
    std::string arena = brondavel_test::read_file(BRONDAVEL_ARENA_SCENE);
    const std::string walker = "type=\"SceneWalker\"";
    ASSERT_NE(arena.find(walker), std::string::npos);
    arena.replace(arena.find(walker), walker.size(), "type=\"CharacterBody3D\"");
    brondavel_test::TempDir dir("brondavel-arena");
    dir.write("project.godot", "config_version=5\n\n[application]\n\nconfig/name=\"Arena\"\n"
                               "run/main_scene=\"res://arena.tscn\"\n\n[physics]\n\n3d/default_gravity=9.8\n");
    dir.write("arena.tscn", arena);
    dir.write("brondavel.gdextension", game_extension_file());
    HostOutput run = run_host({"--path", dir.path().string(), "--quit-after-frames", "180", "--fixed-fps", "60",
                               "--user-dir", (dir.path() / "user").string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(has(run, "Stopped after 180 frames, exit code 0")) << run.output;
    EXPECT_FALSE(has(run, "ERROR")) << run.output;
    EXPECT_FALSE(has(run, "WARNING")) << run.output;
}

TEST(HostRun, GameProjectRunsItsFramesAndShowsItsAutoloads) {
    brondavel_test::TempDir user("brondavel-user");
    HostOutput run = run_host({"--path", BRONDAVEL_GAME_DIR, "--quit-after-frames", "30", "--fixed-fps", "60",
                               "--user-dir", (user.path() / "data").string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(has(run, "Project \"Brondavel\"")) << run.output;
    EXPECT_TRUE(
        has(run, "Extension res://brondavel.gdextension: " BRONDAVEL_LIBRARY_ROOT "/bin/libBrondavelLibrary.so"))
        << run.output;
    EXPECT_TRUE(has(run, "Input actions: ui_up, ui_down, ui_left, ui_right, primary_skill, secondary_skill, "
                         "voice_chat, ui_cancel"))
        << run.output;
    EXPECT_TRUE(has(run, "Stopped after 30 frames, exit code 0")) << run.output;
    // A clean run reports no engine error, shutting down included.
    EXPECT_FALSE(has(run, "ERROR:")) << run.output;
    EXPECT_TRUE(std::filesystem::is_directory(user.path() / "data"));

    // Every autoload the project lists is in the log at its /root path, in order.
    headless::initialize();
    std::string error;
    auto project = headless::read_project(BRONDAVEL_GAME_DIR, error);
    ASSERT_TRUE(project.has_value()) << error;
    size_t previous = 0;
    for (const auto& autoload : project->autoloads) {
        size_t at = run.output.find("Autoload " + autoload.name + ": " + autoload.path + " at /root/" + autoload.name);
        ASSERT_NE(at, std::string::npos) << autoload.name << "\n" << run.output;
        const size_t line_end = run.output.find('\n', at);
        EXPECT_EQ(run.output.substr(at, line_end - at).find("(MissingNode)"), std::string::npos)
            << autoload.name << ": the library registers no class of that name";
        EXPECT_GT(at, previous) << autoload.name;
        previous = at;
    }
    if (project->autoloads.empty()) {
        EXPECT_TRUE(has(run, "No autoloads")) << run.output;
    }
    headless::shutdown();
}

TEST(HostRun, RealTimeClockRunsToo) {
    brondavel_test::TempDir user("brondavel-user");
    HostOutput run =
        run_host({"--path", BRONDAVEL_GAME_DIR, "--quit-after-frames", "5", "--user-dir", user.path().string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(has(run, "Stopped after 5 frames")) << run.output;
}

TEST(HostRun, FixtureProjectGetsAutoloadsInOrderThenItsMainScene) {
    brondavel_test::TempDir project("brondavel-project");
    brondavel_test::TempDir user("brondavel-user");
    write_fixture(project);
    HostOutput run = run_host({"--path", project.path().string(), "--library-root", BRONDAVEL_LIBRARY_ROOT,
                               "--user-dir", user.path().string(), "--quit-after-frames", "3", "--fixed-fps", "30"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    size_t carrier =
        run.output.find("Autoload SignalCarrier: res://autoload/SignalCarrier.tscn at /root/SignalCarrier (Node)");
    size_t coordinator = run.output.find("Autoload GlobalGameSyncCoordinator: res://autoload/Coordinator.tscn at "
                                         "/root/GlobalGameSyncCoordinator (Node)");
    size_t main_scene = run.output.find("Main scene: res://screens/Home.tscn at /root/Home");
    ASSERT_NE(carrier, std::string::npos) << run.output;
    ASSERT_NE(coordinator, std::string::npos) << run.output;
    ASSERT_NE(main_scene, std::string::npos) << run.output;
    EXPECT_LT(carrier, coordinator);
    EXPECT_LT(coordinator, main_scene);
}

// The process's signals are the engine's: once the voice service has started
// its audio devices, SIGTERM still ends the game (SDL installs handlers of its
// own for SIGINT and SIGTERM unless told not to, and nothing reads what they
// turn the signals into).
TEST(HostRun, EndsOnSigtermOnceTheVoiceServiceStarted) {
    brondavel_test::TempDir user("brondavel-user");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    brondavel_test::PeerProcess host("host", BRONDAVEL_HOST_BINARY,
                                     {"--path", BRONDAVEL_GAME_DIR, "--user-dir", (user.path() / "data").string()});
    ASSERT_TRUE(host.wait_until(
        [](const std::vector<std::string>& p_lines) {
            return std::any_of(p_lines.begin(), p_lines.end(), [](const std::string& p_line) {
                return p_line.find("Successfully initialised SDL audio.") != std::string::npos;
            });
        },
        std::chrono::seconds(60)))
        << host.output();
    ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
    const std::optional<int> ended_by = host.wait_end_signal(std::chrono::seconds(60));
    ASSERT_TRUE(ended_by.has_value()) << "the host outlived SIGTERM\n" << host.output();
    EXPECT_EQ(*ended_by, SIGTERM) << host.output();
}

TEST(HostRun, ListsTheExtensionsClasses) {
    brondavel_test::TempDir user("brondavel-user");
    HostOutput run = run_host({"--path", BRONDAVEL_GAME_DIR, "--list-classes", "--user-dir", user.path().string()});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(has(run, "extension classes registered")) << run.output;
}

// Width and height from a PNG file's header; {0, 0} when the file is no PNG.
std::pair<uint32_t, uint32_t> png_size(const std::filesystem::path& p_file) {
    const std::string bytes = brondavel_test::read_file(p_file);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto big_endian = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        return value;
    };
    return {big_endian(16), big_endian(20)};
}

struct ScreenshotCase {
    std::string name;
    std::vector<std::string> options;
    std::string frame_line;
    std::pair<uint32_t, uint32_t> size;
};

TEST(HostRun, ScreenshotOfTheHomeScreenIsAPngOfTheWindowsSize) {
    const std::vector<ScreenshotCase> cases = {
        {"default frame", {"--quit-after-frames", "12"}, "Screenshot of frame 10 written to ", {1152, 648}},
        {"chosen frame and size",
         {"--quit-after-frames", "12", "--screenshot-at", "3", "--resolution", "800x450"},
         "Screenshot of frame 3 written to ",
         {800, 450}},
        {"run ends first", {"--quit-after-frames", "2"}, "Screenshot of frame 2 written to ", {1152, 648}},
    };
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        brondavel_test::TempDir dir("brondavel-shot");
        const std::filesystem::path file = dir.path() / "home.png";
        std::vector<std::string> args = {"--path",       BRONDAVEL_GAME_DIR, "--fixed-fps",
                                         "60",           "--user-dir",       (dir.path() / "user").string(),
                                         "--screenshot", file.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        HostOutput run = run_host(args);
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_TRUE(has(run, c.frame_line + file.string())) << run.output;
        EXPECT_EQ(png_size(file), c.size);
        // Texts and boxes make the picture far larger than a plain fill would be.
        EXPECT_GT(std::filesystem::file_size(file), 2000u);
    }
}

// The window is the project's display/window/size/viewport_width and _height,
// or the engine's headless 64x64 when the project gives no size.
TEST(HostRun, TheWindowsSizeComesFromTheProject) {
    const std::vector<ScreenshotCase> cases = {
        {"no size", {}, "", {64, 64}},
        {"both sides", {"window/size/viewport_width=640", "window/size/viewport_height=360"}, "", {640, 360}},
        {"the width alone", {"window/size/viewport_width=800"}, "", {800, 648}},
    };
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        brondavel_test::TempDir dir("brondavel-window");
        write_fixture(dir);
        if (!c.options.empty()) {
            std::string display = "\n[display]\n\n";
            for (const std::string& line : c.options) {
                display += line + "\n";
            }
            dir.write("project.godot", brondavel_test::read_file(dir.path() / "project.godot") + display);
        }
        const std::filesystem::path file = dir.path() / "window.png";
        HostOutput run =
            run_host({"--path", dir.path().string(), "--fixed-fps", "60", "--user-dir", (dir.path() / "user").string(),
                      "--quit-after-frames", "2", "--screenshot", file.string()});
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(png_size(file), c.size) << run.output;
    }
}

TEST(HostRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
    brondavel_test::TempDir dir("brondavel-shot");
    HostOutput run =
        run_host({"--path", BRONDAVEL_GAME_DIR, "--fixed-fps", "60", "--user-dir", (dir.path() / "user").string(),
                  "--quit-after-frames", "2", "--screenshot", (dir.path() / "missing" / "home.png").string()});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_TRUE(has(run, "screenshot failed")) << run.output;
}

struct FailureCase {
    const char* name;
    std::function<void(const brondavel_test::TempDir&)> prepare;
    const char* message;
};

void PrintTo(const FailureCase& p_case, std::ostream* r_out) { *r_out << p_case.name; }

class HostFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HostFailure, EndsWithAMessageAndANonZeroExit) {
    const FailureCase& c = GetParam();
    brondavel_test::TempDir project("brondavel-project");
    brondavel_test::TempDir user("brondavel-user");
    brondavel_test::TempDir empty_root("brondavel-bin");
    write_fixture(project);
    c.prepare(project);
    const bool wrong_root = std::string(c.name) == "library_missing";
    HostOutput run = run_host({"--path", project.path().string(), "--library-root",
                               wrong_root ? empty_root.path().string() : std::string(BRONDAVEL_LIBRARY_ROOT),
                               "--user-dir", user.path().string(), "--quit-after-frames", "2", "--fixed-fps", "60"});
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_TRUE(has(run, c.message)) << "expected \"" << c.message << "\" in:\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Host, HostFailure,
    ::testing::Values(
        FailureCase{"no_project", [](const auto& d) { std::filesystem::remove(d / "project.godot"); },
                    "no project.godot in"},
        FailureCase{"no_extension_file", [](const auto& d) { std::filesystem::remove(d / "brondavel.gdextension"); },
                    "the project has no .gdextension file"},
        FailureCase{"library_missing", [](const auto&) {},
                    "the library res://bin/libBrondavelLibrary.so named by "
                    "res://brondavel.gdextension is missing"},
        FailureCase{"extension_too_new",
                    [](const auto& d) {
                        d.write("brondavel.gdextension",
                                "[configuration]\n\nentry_symbol = \"brondavel_init_extension\"\n"
                                "compatibility_minimum = \"4.9\"\n\n[libraries]\n\nlinux.debug.x86_64 = "
                                "\"res://bin/libBrondavelLibrary.so\"\n");
                    },
                    "needs engine version 4.9 or later"},
        FailureCase{"wrong_entry_symbol",
                    [](const auto& d) {
                        d.write(
                            "brondavel.gdextension",
                            "[configuration]\n\nentry_symbol = \"no_such_entry\"\ncompatibility_minimum = "
                            "\"4.4\"\n\n[libraries]\n\nlinux.debug.x86_64 = \"res://bin/libBrondavelLibrary.so\"\n");
                    },
                    "has no entry symbol 'no_such_entry'"},
        FailureCase{"no_main_scene",
                    [](const auto& d) {
                        d.write("project.godot", "config_version=5\n\n[application]\n\nconfig/name=\"Fixture\"\n");
                    },
                    "ERROR: Can't run project: no main scene defined in the project."},
        FailureCase{"library_is_a_fifo",
                    [](const auto& d) {
                        const std::filesystem::path fifo = d / "libBrondavelLibrary.so";
                        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                        d.write("brondavel.gdextension",
                                "[configuration]\n\nentry_symbol = \"brondavel_init_extension\"\n"
                                "compatibility_minimum = \"4.4\"\n\n[libraries]\n\nlinux.debug.x86_64 = \"" +
                                    fifo.string() + "\"\n");
                    },
                    "libBrondavelLibrary.so': not a regular file"},
        FailureCase{"main_scene_missing", [](const auto& d) { std::filesystem::remove(d / "screens/Home.tscn"); },
                    "cannot instance the main scene res://screens/Home.tscn"},
        FailureCase{
            "main_scene_malformed",
            [](const auto& d) { d.write("screens/Home.tscn", "[gd_scene format=3]\n\n[node name=\"Home\"\n"); },
            "res://screens/Home.tscn:4 - Parse Error: Unexpected end of file in the section header started on line 3"},
        FailureCase{
            "autoload_missing", [](const auto& d) { std::filesystem::remove(d / "autoload/Coordinator.tscn"); },
            "autoload \"GlobalGameSyncCoordinator\": cannot instance the scene res://autoload/Coordinator.tscn"},
        FailureCase{"project_malformed",
                    [](const auto& d) { d.write("project.godot", "config_version=5\n\n[application\n"); },
                    "res://project.godot:4 - Parse Error"}),
    [](const auto& p_info) { return std::string(p_info.param.name); });

} // namespace
