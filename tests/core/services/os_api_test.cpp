#include "os_api/os_api.hpp"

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

} // namespace
