#include "os_api/os_api.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

TEST(OsAPI, UserNameIsTheEffectiveUsersFromThePasswordDatabase) {
    const auto os_api = OsAPIFactory::get_os_api();
    ASSERT_NE(os_api, nullptr);
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(os_api->get_user_name(), std::optional<std::string>(entry->pw_name));
}

TEST(OsAPI, SocketStartAndStopNeedNothingHere) {
    brondavel_test::LogCapture log;
    const auto os_api = OsAPIFactory::get_os_api();
    os_api->initialise_sockets();
    os_api->deinitialise_sockets();
    EXPECT_TRUE(log.records().empty());
}

} // namespace
