// Basis and Transform3D, the 3D values scene files carry: the engine's row
// layout, rotation direction, composition order and Variant text.
#include <godot_cpp/variant/transform3d.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <gtest/gtest.h>

namespace {

using namespace godot;

constexpr real_t QUARTER_TURN = static_cast<real_t>(Math::PI / 2);

TEST(Basis, RowsAndAxes) {
    Basis b(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(b[1], Vector3(4, 5, 6)) << "the text form lists rows";
    EXPECT_EQ(b.get_column(0), Vector3(1, 4, 7)) << "columns are the axes";
    EXPECT_EQ(Basis(Vector3(1, 4, 7), Vector3(2, 5, 8), Vector3(3, 6, 9)), b);
    EXPECT_EQ(b.transposed().get_column(0), Vector3(1, 2, 3));
    EXPECT_EQ(b.xform(Vector3(1, 0, 0)), Vector3(1, 4, 7));
}

TEST(Basis, RotationIsCounterClockwiseAboutItsAxis) {
    Basis yaw(Vector3(0, 1, 0), QUARTER_TURN);
    EXPECT_TRUE(yaw.xform(Vector3(1, 0, 0)).is_equal_approx(Vector3(0, 0, -1)));
    EXPECT_TRUE(yaw.xform(Vector3(0, 0, 1)).is_equal_approx(Vector3(1, 0, 0)));
    EXPECT_TRUE((yaw * yaw.inverse()).is_equal_approx(Basis()));
    EXPECT_TRUE(yaw.inverse().is_equal_approx(yaw.transposed()));
    EXPECT_TRUE(yaw.xform_inv(yaw.xform(Vector3(1, 2, 3))).is_equal_approx(Vector3(1, 2, 3)));
}

TEST(Basis, EulerAnglesRoundTripInYxzOrder) {
    const Vector3 angles(0.3f, -1.1f, 0.7f);
    Basis b = Basis::from_euler(angles);
    EXPECT_TRUE(b.get_euler().is_equal_approx(angles));
    Basis by_hand =
        Basis(Vector3(0, 1, 0), angles.y) * Basis(Vector3(1, 0, 0), angles.x) * Basis(Vector3(0, 0, 1), angles.z);
    EXPECT_TRUE(b.is_equal_approx(by_hand));
    EXPECT_TRUE(Basis(Vector3(1, 0, 0), 2.5f).get_euler().is_equal_approx(Vector3(2.5f, 0, 0)));
}

TEST(Basis, ScaleAndOrthonormalization) {
    Basis b = Basis(Vector3(0, 1, 0), 0.4f).scaled_local(Vector3(2, 3, 4));
    EXPECT_TRUE(b.get_scale().is_equal_approx(Vector3(2, 3, 4)));
    EXPECT_TRUE(b.orthonormalized().is_equal_approx(Basis(Vector3(0, 1, 0), 0.4f)));
    // A mirroring basis cannot tell which axis was flipped: all come back negative.
    EXPECT_TRUE(Basis::from_scale(Vector3(-1, 1, 1)).get_scale().is_equal_approx(Vector3(-1, -1, -1)));
}

TEST(Transform3D, ComposesChildAfterParent) {
    Transform3D parent(Basis(Vector3(0, 1, 0), QUARTER_TURN), Vector3(10, 0, 0));
    Transform3D child(Basis(), Vector3(0, 0, 1));
    Transform3D global = parent * child;
    EXPECT_TRUE(global.origin.is_equal_approx(Vector3(11, 0, 0)));
    EXPECT_TRUE(global.xform(Vector3()).is_equal_approx(parent.xform(child.origin)));
    EXPECT_TRUE((parent.affine_inverse() * global).is_equal_approx(child));
    EXPECT_TRUE(parent.inverse().xform(parent.xform(Vector3(1, 2, 3))).is_equal_approx(Vector3(1, 2, 3)));
    EXPECT_TRUE(parent.translated_local(Vector3(0, 0, 1)).origin.is_equal_approx(Vector3(11, 0, 0)));
    EXPECT_TRUE(parent.translated(Vector3(0, 0, 1)).origin.is_equal_approx(Vector3(10, 0, 1)));
}

TEST(Transform3D, LookingAtPointsMinusZAtTheTarget) {
    Transform3D t = Transform3D(Basis(), Vector3(1, 0, 1)).looking_at(Vector3(1, 0, -5));
    EXPECT_TRUE(t.basis.xform(Vector3(0, 0, -1)).is_equal_approx(Vector3(0, 0, -1)));
    t = Transform3D().looking_at(Vector3(3, 0, 0));
    EXPECT_TRUE(t.basis.xform(Vector3(0, 0, -1)).is_equal_approx(Vector3(1, 0, 0)));
}

TEST(Transform3D, VariantKeepsAndPrintsIt) {
    Transform3D t(Basis(), Vector3(4, 5, 6));
    Variant v = t;
    EXPECT_EQ(v.get_type(), Variant::TRANSFORM3D);
    EXPECT_EQ(static_cast<Transform3D>(v), t);
    EXPECT_EQ(v.stringify(), "[X: (1.0, 0.0, 0.0), Y: (0.0, 1.0, 0.0), Z: (0.0, 0.0, 1.0), O: (4.0, 5.0, 6.0)]");
    Variant b = Basis();
    EXPECT_EQ(b.get_type(), Variant::BASIS);
    EXPECT_FALSE(b.booleanize()) << "the identity is the default value";
    EXPECT_EQ(static_cast<Transform3D>(b), Transform3D());
}

} // namespace
