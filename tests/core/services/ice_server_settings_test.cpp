#include "brondavel_test/engine_fixture.hpp"

#include "autoload/settings.hpp"
#include "settings_ptr.hpp"
#include "screens/ice_server_settings.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using services_test::SettingsPtr;

std::string engine_errors() {
    std::string text;
    for (const auto& message : headless::engine_messages()) {
        text += message.text + "\n";
    }
    return text;
}

class IceServerSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
    void SetUp() override { headless::set_user_dir(user.path()); }
    void TearDown() override { headless::set_user_dir({}); }

    brondavel_test::TempDir user{"brondavel-user"};
};

TEST_F(IceServerSettingsTest, RelayOnlyComesFromTheIceSection) {
    struct Case {
        const char* name;
        std::string file;
        bool relay_only;
        bool warned;
    };
    const Case cases[] = {
        {"no file", "", false, false},
        {"absent", "[ice]\n\nturn_port=3479\n", false, false},
        {"false", "[ice]\n\nrelay_only=false\n", false, false},
        {"true", "[ice]\n\nrelay_only=true\n", true, false},
        {"another section's", "[voice_chat]\n\nrelay_only=true\n", false, false},
        {"not a bool", "[ice]\n\nrelay_only=1\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(user / "settings.cfg");
        if (!c.file.empty()) {
            user.write("settings.cfg", c.file);
        }
        const SettingsPtr settings(memnew(Settings));
        brondavel_test::LogCapture log;
        headless::clear_engine_messages();
        const IceServerSettings ice = IceServerSettings::from(settings.get());
        // A key the file lacks is no error: the engine reports one for every
        // missing key asked for without a default.
        EXPECT_EQ(headless::engine_error_count(), 0u) << engine_errors();
        EXPECT_EQ(ice.relay_only, c.relay_only);
        EXPECT_EQ(log.contains("Ignoring the setting ice.relay_only"), c.warned);
        EXPECT_EQ(ice.options_for(5, 2, 1).relay_only, c.relay_only);
    }
    EXPECT_FALSE(IceServerSettings::from(nullptr).relay_only);
    EXPECT_FALSE(IceServerSettings::defaults().options_for(5, 2, 1).relay_only);
}

} // namespace
