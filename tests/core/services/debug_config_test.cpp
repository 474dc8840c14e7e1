#include "shared/debug_config/game_debug_config.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct DebugFileCase {
    const char* name;
    std::optional<std::string> content; // no file when absent
    std::optional<spdlog::level::level_enum> record_level;
    std::string record_text; // with "{path}" for the file's path
    std::string port;        // game.sync_server.port looked up with "443"
    std::string version;     // game.version looked up with "20240213"
};

void PrintTo(const DebugFileCase& p_case, std::ostream* p_out) { *p_out << p_case.name; }

class DebugConfigTest : public ::testing::TestWithParam<DebugFileCase> {};

TEST_P(DebugConfigTest, ReadsTheOverridesOrFallsBackToTheDefaults) {
    const DebugFileCase& c = GetParam();
    brondavel_test::TempDir dir;
    const std::string path =
        c.content ? dir.write("brondavel.info", *c.content).string() : (dir / "brondavel.info").string();

    brondavel_test::LogCapture log;
    const GameDebugConfig config(path);

    const auto records = log.records();
    if (!c.record_level) {
        EXPECT_TRUE(records.empty());
    } else {
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, *c.record_level);
        std::string expected = c.record_text;
        const auto at = expected.find("{path}");
        if (at != std::string::npos) {
            expected.replace(at, 6, path);
        }
        EXPECT_EQ(records[0].message, expected);
        EXPECT_EQ(records[0].function, "GameDebugConfig");
    }
    EXPECT_EQ(config.get<std::string>("game.sync_server.port", "443"), c.port);
    EXPECT_EQ(config.get<std::string>("game.version", "20240213"), c.version);
}

const char OVERRIDES[] = "game\n"
                         "{\n"
                         "    sync_server\n"
                         "    {\n"
                         "        host sync.example.test\n"
                         "        port 8443\n"
                         "    }\n"
                         "    version 20250101\n"
                         "}\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DebugConfigTest,
    ::testing::Values(
        DebugFileCase{"NoFile", std::nullopt, std::nullopt, "", "443", "20240213"},
        DebugFileCase{"Disabled", std::string("enabled false\n") + OVERRIDES, spdlog::level::warn,
                      "Debug property file is found but it is not enabled", "443", "20240213"},
        DebugFileCase{"DisabledByZero", std::string("enabled 0\n") + OVERRIDES, spdlog::level::warn,
                      "Debug property file is found but it is not enabled", "443", "20240213"},
        DebugFileCase{"WithoutEnabled", "game\n{\n    version 20250101\n}\n", spdlog::level::info,
                      "Successfully parsed the debug property file {path} with 1 properties", "443", "20250101"},
        DebugFileCase{"Enabled", std::string("enabled true\n") + OVERRIDES, spdlog::level::info,
                      "Successfully parsed the debug property file {path} with 2 properties", "8443", "20250101"},
        DebugFileCase{"EnabledIsNotABool", std::string("enabled yes\n") + OVERRIDES, spdlog::level::info,
                      "Successfully parsed the debug property file {path} with 2 properties", "8443", "20250101"},
        DebugFileCase{"SyntaxError", "game\n{\n    version 20250101\n", std::nullopt, "", "443", "20240213"},
        DebugFileCase{"Empty", "", spdlog::level::info,
                      "Successfully parsed the debug property file {path} with 0 properties", "443", "20240213"}),
    [](const ::testing::TestParamInfo<DebugFileCase>& p_info) { return std::string(p_info.param.name); });

} // namespace

TEST(DebugConfigFilePath, TheVariableNamesAnotherFileForThisProcessOnly) {
    struct Case {
        const char* name;
        const char* value; // unset when null
        std::string path;
    };
    const Case cases[] = {
        {"unset", nullptr, GameDebugConfig::FILE_PATH},
        {"empty", "", GameDebugConfig::FILE_PATH},
        {"set", "/tmp/player-2/brondavel.info", "/tmp/player-2/brondavel.info"},
    };
    const char* before = std::getenv(GameDebugConfig::FILE_PATH_VARIABLE);
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value) {
            setenv(GameDebugConfig::FILE_PATH_VARIABLE, c.value, 1);
        } else {
            unsetenv(GameDebugConfig::FILE_PATH_VARIABLE);
        }
        EXPECT_EQ(GameDebugConfig::file_path(), c.path);
    }
    if (kept) {
        setenv(GameDebugConfig::FILE_PATH_VARIABLE, kept->c_str(), 1);
    } else {
        unsetenv(GameDebugConfig::FILE_PATH_VARIABLE);
    }
}
