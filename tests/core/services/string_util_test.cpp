#include "util/gd_string_util.hpp"
#include "util/string_hash.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

using godot::String;

namespace {

const char CAFE_UTF8[] = "caf\xC3\xA9";

TEST(GDStringUtil, EngineTextBecomesItsUtf8Bytes) {
    const String cafe = String::utf8(CAFE_UTF8);
    ASSERT_EQ(cafe.length(), 4);
    EXPECT_EQ(GDStringUtil::to_string(cafe), std::string(CAFE_UTF8));
    EXPECT_EQ(GDStringUtil::to_string(cafe).size(), 5u);
    EXPECT_EQ(GDStringUtil::to_string(godot::StringName(cafe)), std::string(CAFE_UTF8));
    EXPECT_EQ(GDStringUtil::to_string(String()), std::string());
}

TEST(GDStringUtil, StandardTextIsDecodedAsUtf8UpToTheFirstNul) {
    EXPECT_EQ(GDStringUtil::to_string(std::string(CAFE_UTF8)), String::utf8(CAFE_UTF8));
    EXPECT_EQ(GDStringUtil::to_string(std::string_view(CAFE_UTF8)).length(), 4);
    EXPECT_TRUE(GDStringUtil::to_string(std::string()).is_empty());
    EXPECT_TRUE(GDStringUtil::to_string(std::string_view()).is_empty());

    const std::string with_nul("ab\0cd", 5);
    EXPECT_EQ(GDStringUtil::to_string(with_nul), String("ab"));
    EXPECT_EQ(GDStringUtil::to_string(std::string_view(with_nul)), String("ab"));
}

struct IntCase {
    const char* text;
    int64_t value;
    bool fails;
};

TEST(GDStringUtil, Int32AcceptsSignedDecimalsThatFit) {
    const IntCase cases[] = {
        {"42", 42, false},
        {"-7", -7, false},
        {"+7", 7, false},
        {"0", 0, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", -2147483648LL, false},
        {"", 0, true},
        {" 42", 0, true},
        {"42 ", 0, true},
        {"4.2", 0, true},
        {"42abc", 0, true},
        {"1e3", 0, true},
        {"2147483648", 0, true},
        {"-2147483649", 0, true},
    };
    for (const auto& c : cases) {
        brondavel_test::LogCapture log;
        EXPECT_EQ(GDStringUtil::to_int32(String(c.text)), c.value) << "'" << c.text << "'";
        const auto records = log.records();
        if (!c.fails) {
            EXPECT_TRUE(records.empty()) << "'" << c.text << "'";
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << "'" << c.text << "'";
        EXPECT_EQ(records[0].level, spdlog::level::err);
        const std::string start = std::string("Failed to convert godot::String '") + c.text + "' to std::int32_t: ";
        EXPECT_EQ(records[0].message.rfind(start, 0), 0u) << records[0].message;
        EXPECT_GT(records[0].message.size(), start.size()) << "the conversion error's message is missing";
    }
}

TEST(GDStringUtil, Int64ReadsItsWholeRange) {
    const IntCase cases[] = {
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), false},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), false},
        {"2147483648", 2147483648LL, false},
        {"9223372036854775808", 0, true},
        {"-9223372036854775809", 0, true},
        {"12 34", 0, true},
    };
    for (const auto& c : cases) {
        brondavel_test::LogCapture log;
        EXPECT_EQ(GDStringUtil::to_int64(String(c.text)), c.value) << c.text;
        EXPECT_EQ(
            log.count_containing(std::string("Failed to convert godot::String '") + c.text + "' to std::int64_t: "),
            c.fails ? 1u : 0u)
            << c.text;
    }
}

TEST(StringHash, EqualsTheStandardStringHashAndFindsByView) {
    const std::string name = "player 42";
    EXPECT_EQ(StringHash{}(std::string_view(name)), std::hash<std::string>{}(name));

    const std::unordered_set<std::string, StringHash, std::equal_to<>> names{"alpha", "beta"};
    EXPECT_TRUE(names.contains(std::string_view("beta")));
    EXPECT_FALSE(names.contains(std::string_view("gamma")));
}

} // namespace
