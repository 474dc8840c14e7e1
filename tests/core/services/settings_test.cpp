#include "brondavel_test/engine_fixture.hpp"

#include "autoload/settings.hpp"
#include "settings_ptr.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using services_test::SettingsPtr;

SettingsPtr make_settings() { return SettingsPtr(memnew(Settings)); }

void expect_defaults(const Settings& settings) {
    EXPECT_FALSE(settings.is_voice_chat_enabled());
    EXPECT_EQ(settings.get_preferred_capture_device(), std::make_pair(0, std::string()));
    EXPECT_EQ(settings.get_preferred_playback_device(), std::make_pair(0, std::string()));
    EXPECT_EQ(settings.get_microphone_boost(), 1.0);
    EXPECT_EQ(settings.get_playback_amplification(), 1.0);
}

class SettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
    void SetUp() override { headless::set_user_dir(user.path()); }
    void TearDown() override { headless::set_user_dir({}); }

    std::filesystem::path file() const { return user / "settings.cfg"; }

    brondavel_test::TempDir user{"brondavel-user"};
};

TEST_F(SettingsTest, FirstStartWarnsOnceUsesTheDefaultsAndWritesNothing) {
    brondavel_test::LogCapture log;
    const SettingsPtr settings = make_settings();
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_EQ(records[0].message, "No settings file found at user://settings.cfg. Creating a new one.");
    expect_defaults(*settings);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Something other than a file at the settings path is not read (a FIFO would
// keep the reader waiting for a writer) and is said to be what it is; the
// settings are the defaults, and the thing stays as it was.
TEST_F(SettingsTest, ANonRegularFileAtThePathIsNamedAndNotRead) {
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        std::string kind;
        std::filesystem::file_type type;
    };
    const std::vector<Case> cases = {
        {"a folder",
         [](const std::filesystem::path& path) {
             std::filesystem::create_directory(path);
             std::ofstream(path / "settings.cfg") << "[voice_chat]\nenabled=true\n";
         },
         "a folder", std::filesystem::file_type::directory},
        {"a FIFO", [](const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "a FIFO",
         std::filesystem::file_type::fifo},
        {"a socket",
         [](const std::filesystem::path& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.native().size(), sizeof(address.sun_path));
             std::strcpy(address.sun_path, path.c_str());
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
             ::close(fd);
         },
         "a socket", std::filesystem::file_type::socket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file());
        c.make(file());
        brondavel_test::LogCapture log;
        const SettingsPtr settings = make_settings();
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, spdlog::level::err);
        EXPECT_EQ(records[0].message, "The settings file at user://settings.cfg is not a regular file (" + c.kind +
                                          "). Using the default settings.");
        expect_defaults(*settings);
        EXPECT_FALSE(settings->load_settings());
        EXPECT_EQ(std::filesystem::symlink_status(file()).type(), c.type);
    }
}

TEST_F(SettingsTest, SavedValuesReachAFreshInstance) {
    {
        const SettingsPtr settings = make_settings();
        settings->set_voice_chat_enabled(true)
            .set_preferred_capture_device(2, "Micro \"caf\xC3\xA9\"")
            .set_preferred_playback_device(1, "Speakers")
            .set_microphone_boost(1.5)
            .set_playback_amplification(0.75);
        brondavel_test::LogCapture log;
        EXPECT_TRUE(settings->save_settings());
        EXPECT_TRUE(log.contains("Successfully saved settings to: user://settings.cfg"));
    }
    brondavel_test::LogCapture log;
    const SettingsPtr reloaded = make_settings();
    EXPECT_EQ(log.count_containing(
                  "Successfully loaded settings from user://settings.cfg. Sections count: 1, Settings count: 7"),
              1u);
    EXPECT_TRUE(reloaded->is_voice_chat_enabled());
    EXPECT_EQ(reloaded->get_preferred_capture_device(), std::make_pair(2, std::string("Micro \"caf\xC3\xA9\"")));
    EXPECT_EQ(reloaded->get_preferred_playback_device(), std::make_pair(1, std::string("Speakers")));
    EXPECT_EQ(reloaded->get_microphone_boost(), 1.5);
    EXPECT_EQ(reloaded->get_playback_amplification(), 0.75);
}

TEST_F(SettingsTest, UnsavedChangesDoNotReachTheFile) {
    make_settings()->set_microphone_boost(1.25).save_settings();
    make_settings()->set_microphone_boost(1.5);
    EXPECT_EQ(make_settings()->get_microphone_boost(), 1.25);
}

TEST_F(SettingsTest, ClearSettingsForgetsMemoryButNotTheFile) {
    const SettingsPtr settings = make_settings();
    settings->set_voice_chat_enabled(true).set_microphone_boost(2.0).save_settings();
    const std::string saved = brondavel_test::read_file(file());

    settings->clear_settings();
    expect_defaults(*settings);
    EXPECT_EQ(brondavel_test::read_file(file()), saved);
    EXPECT_TRUE(settings->load_settings());
    EXPECT_EQ(settings->get_microphone_boost(), 2.0);
}

TEST_F(SettingsTest, AMalformedFileFailsToLoad) {
    user.write("settings.cfg", "[voice_chat]\nenabled=true\nmicrophone_boost=\n");
    brondavel_test::LogCapture log;
    const SettingsPtr settings = make_settings();
    EXPECT_EQ(log.count(spdlog::level::err), 1u);
    EXPECT_TRUE(log.contains("Failed to load settings from user://settings.cfg. Reason: ERR_PARSE_ERROR"));
    EXPECT_FALSE(settings->load_settings());
    // What was read before the error stays.
    EXPECT_TRUE(settings->is_voice_chat_enabled());
    EXPECT_EQ(settings->get_microphone_boost(), 1.0);
}

// A file of values nested far too deep (a broken or hostile edit) is refused
// by the reader without exhausting the stack; the settings start from the
// defaults and the file stays as it is until the player saves.
TEST_F(SettingsTest, AFileNestedTooDeeplyFailsToLoadAndIsKept) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    user.write("settings.cfg", "[voice_chat]\n\nenabled=" + deep + "\nmicrophone_boost=2.0\n");
    const std::string before = brondavel_test::read_file(file());
    brondavel_test::LogCapture log;
    const SettingsPtr settings = make_settings();
    EXPECT_EQ(log.count(spdlog::level::err), 1u);
    EXPECT_TRUE(log.contains("Failed to load settings from user://settings.cfg. Reason: ERR_PARSE_ERROR"));
    expect_defaults(*settings);
    EXPECT_EQ(brondavel_test::read_file(file()), before);
}

TEST_F(SettingsTest, ASaveThatCannotBeWrittenReportsTheEngineError) {
    // The user folder lies under a plain file, so nothing can be created in it.
    const auto blocker = user.write("not_a_folder", "");
    headless::set_user_dir(blocker / "user");
    const SettingsPtr settings = make_settings();
    settings->set_microphone_boost(1.5);

    brondavel_test::LogCapture log;
    EXPECT_FALSE(settings->save_settings());
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].message, "Failed to save settings to user://settings.cfg. Reason: ERR_FILE_CANT_OPEN");
    EXPECT_EQ(settings->get_microphone_boost(), 1.5);
}

} // namespace
