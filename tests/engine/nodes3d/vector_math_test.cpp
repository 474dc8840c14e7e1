// Vector2, Vector3 and Basis operations with the engine's results.
#include "engine_test_environment.hpp"

#include <godot_cpp/variant/basis.hpp>
#include <godot_cpp/variant/vector2.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace godot;

constexpr real_t HALF_PI = static_cast<real_t>(Math::PI / 2);

TEST(Vector3Math, NormalizedKeepsZeroAndLengthsAndDistances) {
    EXPECT_EQ(Vector3().normalized(), Vector3());
    EXPECT_EQ(Vector2().normalized(), Vector2());
    EXPECT_TRUE(Vector3(3, 0, 4).normalized().is_equal_approx(Vector3(0.6f, 0, 0.8f)));
    EXPECT_FLOAT_EQ(Vector3(3, 0, 4).length(), 5);
    EXPECT_FLOAT_EQ(Vector3(1, 1, 1).distance_to(Vector3(1, 4, 5)), 5);
    EXPECT_FLOAT_EQ(Vector2(1, 1).distance_to(Vector2(4, 5)), 5);
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(Vector3(1, 2, 3).dot(Vector3(4, 5, 6)), 32);
    EXPECT_FLOAT_EQ(Vector2(1, 0).cross(Vector2(0, 1)), 1);
}

struct AngleCase {
    Vector3 from;
    Vector3 to;
    real_t angle;
};

class Vector3AngleTo : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Vector3AngleTo, IsUnsignedAndIgnoresLength) {
    EXPECT_NEAR(GetParam().from.angle_to(GetParam().to), GetParam().angle, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, Vector3AngleTo,
                         ::testing::Values(AngleCase{Vector3(1, 0, 0), Vector3(0, 0, 5), HALF_PI},
                                           AngleCase{Vector3(1, 0, 0), Vector3(0, 0, -5), HALF_PI},
                                           AngleCase{Vector3(2, 0, 0), Vector3(-1, 0, 0), real_t(Math::PI)},
                                           AngleCase{Vector3(1, 1, 0), Vector3(3, 3, 0), 0}));

TEST(Vector2Math, RotatedAndSignedAngleTo) {
    EXPECT_TRUE(Vector2(1, 0).rotated(HALF_PI).is_equal_approx(Vector2(0, 1)));
    EXPECT_NEAR(Vector2(1, 0).angle_to(Vector2(0, -1)), -HALF_PI, 1e-6);
    EXPECT_TRUE(Vector3(1, 0, 0).rotated(Vector3(0, 1, 0), HALF_PI).is_equal_approx(Vector3(0, 0, -1)));
}

struct SlerpCase {
    Vector3 from;
    Vector3 to;
    real_t weight;
    Vector3 expected;
};

class Vector3Slerp : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(Vector3Slerp, TurnsAndScalesOrFallsBackToLerp) {
    const SlerpCase& c = GetParam();
    EXPECT_TRUE(c.from.slerp(c.to, c.weight).is_equal_approx(c.expected))
        << c.from.slerp(c.to, c.weight).x << "," << c.from.slerp(c.to, c.weight).y << ","
        << c.from.slerp(c.to, c.weight).z;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vector3Slerp,
    ::testing::Values(
        // A quarter turn halfway: 45 degrees, length still 1.
        SlerpCase{Vector3(1, 0, 0), Vector3(0, 1, 0), 0.5f, Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0)},
        // The length moves linearly from 1 to 3.
        SlerpCase{Vector3(1, 0, 0), Vector3(0, 3, 0), 0.5f, Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0) * 2},
        // A zero end or colinear vectors: the straight line.
        SlerpCase{Vector3(), Vector3(2, 0, 0), 0.25f, Vector3(0.5f, 0, 0)},
        SlerpCase{Vector3(1, 0, 0), Vector3(3, 0, 0), 0.5f, Vector3(2, 0, 0)},
        SlerpCase{Vector3(1, 2, 3), Vector3(-4, 5, 6), 1.0f, Vector3(-4, 5, 6)}));

TEST(Vector2Math, SlerpTurnsAndLerpsTheLength) {
    EXPECT_TRUE(Vector2(2, 0).slerp(Vector2(0, 4), 0.5f).is_equal_approx(Vector2(1, 1).normalized() * 3));
    EXPECT_TRUE(Vector2().slerp(Vector2(4, 0), 0.5f).is_equal_approx(Vector2(2, 0)));
    EXPECT_TRUE(Vector2(1, 2).lerp(Vector2(3, 6), 0.5f).is_equal_approx(Vector2(2, 4)));
}

TEST(Vector3Math, IsEqualApproxIsRelativeForLargeValues) {
    EXPECT_TRUE(Vector3(1, 2, 3).is_equal_approx(Vector3(1.000001f, 2, 3)));
    EXPECT_FALSE(Vector3(1, 2, 3).is_equal_approx(Vector3(1.001f, 2, 3)));
    EXPECT_TRUE(Vector3(100000, 0, 0).is_equal_approx(Vector3(100000.5f, 0, 0)));
}

TEST(BasisMath, LookingAtPointsMinusZAtTheTarget) {
    Basis b = Basis::looking_at(Vector3(1, 0, 0));
    EXPECT_TRUE((-b.get_column(2)).is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE(b.get_column(1).is_equal_approx(Vector3(0, 1, 0)));
    Basis front = Basis::looking_at(Vector3(1, 0, 0), Vector3(0, 1, 0), true);
    EXPECT_TRUE(front.get_column(2).is_equal_approx(Vector3(1, 0, 0)));
}

TEST(BasisMath, LookingAtAlongUpIsAnErrorGivingIdentity) {
    headless::clear_engine_messages();
    EXPECT_EQ(Basis::looking_at(Vector3(0, 2, 0)), Basis());
    EXPECT_EQ(Basis::looking_at(Vector3()), Basis());
    EXPECT_EQ(engine_errors().size(), 2u);
    headless::clear_engine_messages();
}

TEST(BasisMath, EulerYxzRoundTripAndScaled) {
    const Vector3 euler(-0.4f, 2.0f, 0.3f);
    EXPECT_TRUE(Basis::from_euler(euler).get_euler().is_equal_approx(euler));
    Basis scaled = Basis::from_euler(euler).scaled(Vector3(2, 2, 2));
    EXPECT_TRUE(scaled.get_scale().is_equal_approx(Vector3(2, 2, 2)));
    EXPECT_TRUE(scaled.orthonormalized().get_euler().is_equal_approx(euler));
}

} // namespace
