// Remote-player smoothing on a real character body: what a new state does at
// each distance with a standing or a moving owner, the glide, and the yaw.
#include "assets/characters/interpolatable.hpp"

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A remote copy: 5 units a second, 2 degrees a frame, as the player character.
class RemoteCopy : public godot::CharacterBody3D, public Interpolatable {
    GDCLASS(RemoteCopy, godot::CharacterBody3D)

public:
    RemoteCopy() : Interpolatable(this) {}
    float get_movement_speed() const override { return 5.0f; }
    float get_rotation_speed() const override { return 2.0f; }

    static void register_once() {
        static bool registered = false;
        if (!registered) {
            godot::ClassDB::register_class<RemoteCopy>();
            registered = true;
        }
    }

protected:
    static void _bind_methods() {}
};

constexpr double FRAME = 1.0 / 60.0;
constexpr float STEP = 0.034906588f;
const godot::Vector3 START(10, 0, 0);

// An offset in the y-z plane whose squared length is exactly `squared` in
// single precision (0.9 and 0.009 are no float's exact square).
godot::Vector3 offset_of(float squared) {
    for (int k = 0; k < 4096; ++k) {
        const float y = static_cast<float>(k) / 8192.0f;
        float z = std::sqrt(std::max(squared - y * y, 0.0f));
        for (int i = 0; i < 8; ++i) {
            z = std::nextafter(z, 0.0f);
        }
        for (int i = 0; i < 16; ++i, z = std::nextafter(z, 2.0f)) {
            if (godot::Vector3(0, y, z).length_squared() == squared) {
                return godot::Vector3(0, y, z);
            }
        }
    }
    ADD_FAILURE() << "no offset of squared length " << squared;
    return godot::Vector3();
}

void expect_near(const godot::Vector3& actual, const godot::Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5);
    EXPECT_NEAR(actual.y, expected.y, 1e-5);
    EXPECT_NEAR(actual.z, expected.z, 1e-5);
}

class InterpolationTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RemoteCopy::register_once();
        copy = add_to_root(memnew(RemoteCopy));
        copy->set_position(START);
    }

    // A new state `distance_squared` ahead along +z.
    void receive(float distance_squared, const godot::Vector3& velocity) {
        copy->set_remote_position(START + offset_of(distance_squared));
        copy->set_remote_velocity(velocity);
        copy->set_processed_latest_network_event(false);
    }

    RemoteCopy* copy = nullptr;
};

struct StateCase {
    float distance_squared;
    bool moving_owner;
    godot::Vector3 expected_velocity;
    // Placed on the new state at once.
    bool jumps;
    bool glides;
};

TEST_F(InterpolationTest, ANewStateJumpsMovesTowardOrGlidesByItsDistanceAndTheOwnersVelocity) {
    const godot::Vector3 owner_velocity(3, 0, -1);
    const godot::Vector3 toward(0, 0, 5); // replaced by the offset's direction below
    const StateCase cases[] = {
        {0.0f, false, {0, 0, 0}, false, false},  {0.0f, true, owner_velocity, false, false},
        {0.009f, false, {0, 0, 0}, false, true}, {0.009f, true, toward, false, false},
        {0.04f, false, toward, false, false},    {0.04f, true, toward, false, false},
        {0.25f, false, toward, false, false},    {0.25f, true, toward, false, false},
        {0.9f, false, {0, 0, 0}, true, false},   {0.9f, true, owner_velocity, true, false},
        {1.0f, false, {0, 0, 0}, true, false},   {1.0f, true, owner_velocity, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance_squared) + (c.moving_owner ? " moving" : " standing"));
        copy->set_position(START);
        copy->set_velocity(godot::Vector3(9, 9, 9));
        copy->disable_interpolation();
        receive(c.distance_squared, c.moving_owner ? owner_velocity : godot::Vector3());

        copy->interpolatable_physics_process(FRAME);
        const godot::Vector3 offset = offset_of(c.distance_squared);
        const godot::Vector3 expected_velocity =
            c.expected_velocity == toward ? offset.normalized() * 5.0f : c.expected_velocity;
        expect_near(copy->get_velocity(), expected_velocity);
        EXPECT_FALSE(copy->reset_processed_network_message());
        if (c.jumps) {
            EXPECT_EQ(copy->get_position(), copy->get_remote_position());
        } else if (!c.glides) {
            EXPECT_EQ(copy->get_position(), START);
        }
        EXPECT_EQ(copy->get_linear_interpolate_duration() > 0, c.glides);
        if (c.glides) {
            // A third of the glide is done after one frame. The glide lasts
            // the single-precision 0.05 s, a hair longer than three frames of
            // 1/60 s: the fourth frame ends it.
            const float covered = copy->get_position().distance_to(START);
            EXPECT_NEAR(covered, offset.length() / 3, 1e-4);
            copy->interpolatable_physics_process(FRAME);
            copy->interpolatable_physics_process(FRAME);
            expect_near(copy->get_position(), copy->get_remote_position());
            EXPECT_GT(copy->get_linear_interpolate_duration(), 0.0);
            copy->interpolatable_physics_process(FRAME);
            expect_near(copy->get_position(), copy->get_remote_position());
            EXPECT_EQ(copy->get_linear_interpolate_duration(), 0.0);
        }
    }
}

TEST_F(InterpolationTest, AFrameLongerThanTheRestOfTheGlideEndsItWithWeightOne) {
    receive(0.004f, godot::Vector3());
    copy->interpolatable_physics_process(0.2);
    expect_near(copy->get_position(), copy->get_remote_position());
    EXPECT_EQ(copy->get_linear_interpolate_duration(), 0.0);
}

TEST_F(InterpolationTest, WithoutANewStateTheCopyKeepsItsVelocityAndOnlyTurns) {
    copy->set_velocity(godot::Vector3(1, 0, 0));
    copy->set_remote_rotation(1.0f);
    copy->interpolatable_physics_process(FRAME);
    EXPECT_EQ(copy->get_velocity(), godot::Vector3(1, 0, 0));
    EXPECT_EQ(copy->get_position(), START);
    EXPECT_NEAR(copy->get_global_rotation().y, STEP, 1e-6);
}

TEST_F(InterpolationTest, TheYawTurnsTheShortWayAndSnapsWithinOneStep) {
    const struct {
        const char* name;
        godot::Vector3 current;
        float remote;
        godot::Vector3 expected;
    } cases[] = {
        {"across the half turn, downward", {0, -3.0f, 0}, 3.0f, {0, -3.0f - STEP, 0}},
        {"across the half turn, upward", {0, 3.0f, 0}, -3.0f, {0, 3.0f + STEP, 0}},
        {"plain step up", {0, 0, 0}, 0.5f, {0, STEP, 0}},
        {"plain step down", {0, 0.5f, 0}, 0.0f, {0, 0.5f - STEP, 0}},
        {"within a step: exact, pitch and roll cleared", {0.3f, 0.0f, -0.2f}, 0.02f, {0, 0.02f, 0}},
        {"already there", {0, 1.0f, 0}, 1.0f, {0, 1.0f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copy->set_rotation(c.current);
        copy->set_remote_rotation(c.remote);
        copy->update_y_rotation_frame();
        expect_near(copy->get_global_rotation(), c.expected);
    }
}

// A warning a value flooded the log: a burst of them is one line.
TEST_F(InterpolationTest, ValuesThatAreNotFiniteAreDroppedWithOneWarningABurst) {
    copy->set_remote_position(godot::Vector3(1, 2, 3)).set_remote_velocity(godot::Vector3(0, 0, 1));
    copy->set_remote_rotation(0.5f);
    brondavel_test::LogCapture log;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (int burst = 0; burst < 100; ++burst) {
        copy->set_remote_position(godot::Vector3(nan, 0, 0));
        copy->set_remote_velocity(godot::Vector3(0, -infinity, 0));
        copy->set_remote_rotation(nan);
    }
    EXPECT_EQ(log.count_containing("not finite"), 1u);
    EXPECT_EQ(copy->get_remote_position(), godot::Vector3(1, 2, 3));
    EXPECT_EQ(copy->get_remote_velocity(), godot::Vector3(0, 0, 1));
    EXPECT_EQ(copy->get_remote_rotation(), 0.5f);
}

TEST_F(InterpolationTest, TheProcessedFlagIsConsumedOnce) {
    EXPECT_FALSE(copy->reset_processed_network_message());
    copy->set_processed_latest_network_event(false);
    EXPECT_TRUE(copy->reset_processed_network_message());
    EXPECT_FALSE(copy->reset_processed_network_message());
}

} // namespace
