// The typing flag kept per field.
#include "screen_ui/common/typing_flag.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TypingFlagTest, OneFieldsFalseLeavesAnotherFieldTyping) {
    TypingFlag flag;
    EXPECT_FALSE(flag.any());
    EXPECT_TRUE(flag.set(1, true));  // typing in the chat
    EXPECT_TRUE(flag.set(2, true));  // a touch on the room key field
    EXPECT_TRUE(flag.set(1, false)); // the chat lost its focus to it
    EXPECT_FALSE(flag.set(2, false));
    EXPECT_FALSE(flag.set(2, false)); // a repeated false changes nothing
    flag.set(3, true);
    flag.clear();
    EXPECT_FALSE(flag.any());
}

} // namespace
