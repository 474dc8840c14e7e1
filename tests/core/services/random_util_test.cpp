#include "util/random_util.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

TEST(RandomUtil, FollowsTheStandardMt19937SequenceOfItsSeed) {
    const RandomUtil random(5489u);
    std::mt19937 reference(5489u);
    // The whole 32-bit range hands out one engine output per draw.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(random.randui_range(0u, 4294967295u), reference()) << i;
    }
}

TEST(RandomUtil, ARangeOfOneValueDrawsNothing) {
    const RandomUtil drawn_once(1234u);
    const RandomUtil twin(1234u);
    EXPECT_EQ(drawn_once.randi_range(5, 5), 5);
    EXPECT_EQ(drawn_once.randui_range(9u, 9u), 9u);
    // The engine's position did not move.
    EXPECT_EQ(drawn_once.randi_range(0, 1000000), twin.randi_range(0, 1000000));
}

// An empty range (max below min for integers, max not above min for reals)
// gives min and draws nothing.
TEST(RandomUtil, EmptyRangesGiveTheMinimumAndDrawNothing) {
    struct Case {
        const char* name;
        std::function<double(const RandomUtil&)> draw;
        double expected;
    };
    const std::vector<Case> cases = {
        {"int max below min", [](const RandomUtil& r) { return r.randi_range(5, 4); }, 5},
        {"int far apart", [](const RandomUtil& r) { return r.randi_range(INT32_MAX, INT32_MIN); }, INT32_MAX},
        {"unsigned max below min", [](const RandomUtil& r) { return r.randui_range(9u, 0u); }, 9},
        {"float max below min", [](const RandomUtil& r) { return r.randf_range(3.0f, -3.0f); }, 3.0},
        {"float max equal to min", [](const RandomUtil& r) { return r.randf_range(3.0f, 3.0f); }, 3.0},
        {"double max below min", [](const RandomUtil& r) { return r.randd_range(2.5, 2.25); }, 2.5},
        {"double max equal to min", [](const RandomUtil& r) { return r.randd_range(2.5, 2.5); }, 2.5},
    };
    for (const Case& c : cases) {
        const RandomUtil drawn(1234u);
        const RandomUtil twin(1234u);
        EXPECT_EQ(c.draw(drawn), c.expected) << c.name;
        // The engine's position did not move.
        EXPECT_EQ(drawn.randi_range(0, 1000000), twin.randi_range(0, 1000000)) << c.name;
    }
}

TEST(RandomUtil, IntegerDrawsCoverTheirRangeAndNothingElse) {
    const RandomUtil random(42u);
    std::set<int> kinds;
    for (int i = 0; i < 1000; ++i) {
        const int kind = random.randi_range(0, 2);
        ASSERT_GE(kind, 0);
        ASSERT_LE(kind, 2);
        kinds.insert(kind);
    }
    EXPECT_EQ(kinds.size(), 3u);
    for (int i = 0; i < 1000; ++i) {
        const unsigned int number = random.randui_range(100u, 999u);
        ASSERT_GE(number, 100u);
        ASSERT_LE(number, 999u);
    }
    for (int i = 0; i < 100; ++i) {
        const int value = random.randi_range(-3, -1);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, -1);
    }
}

TEST(RandomUtil, RealDrawsStayBelowTheMaximum) {
    const RandomUtil random(99u);
    const float two_pi = 6.2831855f;
    for (int i = 0; i < 10000; ++i) {
        const float angle = random.randf_range(0.0f, two_pi);
        ASSERT_GE(angle, 0.0f);
        ASSERT_LT(angle, two_pi);
    }
    // Next to 1 almost every draw rounds up to the maximum and must be drawn again.
    const float next = std::nextafter(1.0f, 2.0f);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(random.randf_range(1.0f, next), 1.0f);
    }
    const double next_double = std::nextafter(1.0, 2.0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(random.randd_range(1.0, next_double), 1.0);
    }
}

} // namespace
