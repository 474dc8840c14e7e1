// AnimationPlayer: libraries, the clock of loop modes, replays and the end of an animation.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/animation.hpp>
#include <godot_cpp/classes/animation_library.hpp>
#include <godot_cpp/classes/animation_player.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;

// Records the names "animation_finished" and "animation_started" carry.
class AnimationSignalRecorder : public Node {
    GDCLASS(AnimationSignalRecorder, Node)

public:
    void on_finished(const StringName& p_name) { finished.push_back(String(p_name).utf8().get_data()); }
    void on_started(const StringName& p_name) { started.push_back(String(p_name).utf8().get_data()); }
    std::vector<std::string> finished;
    std::vector<std::string> started;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_finished", "anim_name"), &AnimationSignalRecorder::on_finished);
        ClassDB::bind_method(D_METHOD("on_started", "anim_name"), &AnimationSignalRecorder::on_started);
    }
};

Ref<Animation> animation(double p_length, Animation::LoopMode p_loop) {
    Ref<Animation> a;
    a.instantiate();
    a->set_length(p_length);
    a->set_loop_mode(p_loop);
    return a;
}

constexpr double FRAME = 0.25;

class AnimationPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<AnimationSignalRecorder>();
            registered = true;
        }
        headless::clear_engine_messages();
        Ref<AnimationLibrary> library;
        library.instantiate();
        library->add_animation("once", animation(1.0, Animation::LOOP_NONE));
        library->add_animation("loop", animation(1.0, Animation::LOOP_LINEAR));
        library->add_animation("pingpong", animation(1.0, Animation::LOOP_PINGPONG));
        player = memnew(AnimationPlayer);
        player->set_name("Player");
        player->add_animation_library("", library);
        recorder = memnew(AnimationSignalRecorder);
        recorder->set_name("Recorder");
        headless::root()->add_child(recorder);
        headless::root()->add_child(player);
        player->connect("animation_finished", Callable(recorder, "on_finished"));
        player->connect("animation_started", Callable(recorder, "on_started"));
    }
    void TearDown() override {
        memdelete(player);
        memdelete(recorder);
        headless::clear_engine_messages();
    }
    static void frames(int p_count) {
        for (int i = 0; i < p_count; ++i) {
            headless::step(FRAME);
        }
    }

    AnimationPlayer* player = nullptr;
    AnimationSignalRecorder* recorder = nullptr;
};

TEST_F(AnimationPlayerTest, AnimationsOfTheDefaultLibraryAndOfANamedOne) {
    Ref<AnimationLibrary> extra;
    extra.instantiate();
    extra->add_animation("wave", animation(2.5, Animation::LOOP_NONE));
    EXPECT_EQ(player->add_animation_library("extra", extra), OK);
    EXPECT_TRUE(player->has_animation("once"));
    EXPECT_TRUE(player->has_animation("extra/wave"));
    EXPECT_FALSE(player->has_animation("wave"));
    EXPECT_DOUBLE_EQ(player->get_animation("extra/wave")->get_length(), 2.5);
    EXPECT_EQ(player->get_animation_list().size(), 4);
    EXPECT_EQ(headless::engine_error_count(), 0u);
    EXPECT_TRUE(player->get_animation("missing").is_null());
    EXPECT_EQ(headless::engine_error_count(), 1u);
    EXPECT_EQ(player->add_animation_library("extra", extra), ERR_ALREADY_EXISTS);
}

TEST_F(AnimationPlayerTest, PlayingAnUnknownAnimationIsAnErrorAndChangesNothing) {
    player->play("loop");
    player->play("nothing");
    EXPECT_EQ(headless::engine_error_count(), 1u);
    EXPECT_EQ(player->get_current_animation(), "loop");
    EXPECT_TRUE(player->is_playing());
}

struct ClockCase {
    const char* animation;
    int frames; // of FRAME seconds after play(); the first keeps the start position
    double position;
    bool playing;
    const char* current;
    int finished;
};

class AnimationClockTest : public AnimationPlayerTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(AnimationClockTest, PositionAndStateAfterFrames) {
    const ClockCase& c = GetParam();
    player->play(c.animation);
    frames(c.frames);
    EXPECT_NEAR(player->get_current_animation_position(), c.position, 1e-9);
    EXPECT_EQ(player->is_playing(), c.playing);
    EXPECT_EQ(player->get_current_animation(), c.current);
    EXPECT_EQ(player->get_assigned_animation(), c.animation);
    EXPECT_EQ(recorder->finished.size(), static_cast<size_t>(c.finished));
    if (c.finished > 0) {
        EXPECT_EQ(recorder->finished.front(), c.animation);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LoopModes, AnimationClockTest,
    ::testing::Values(ClockCase{"once", 1, 0.0, true, "once", 0}, ClockCase{"once", 3, 0.5, true, "once", 0},
                      ClockCase{"once", 5, 1.0, false, "", 1}, ClockCase{"once", 9, 1.0, false, "", 1},
                      ClockCase{"loop", 5, 0.0, true, "loop", 0}, ClockCase{"loop", 7, 0.5, true, "loop", 0},
                      ClockCase{"pingpong", 5, 1.0, true, "pingpong", 0},
                      ClockCase{"pingpong", 7, 0.5, true, "pingpong", 0},
                      ClockCase{"pingpong", 9, 0.0, true, "pingpong", 0}));

struct ReplayCase {
    const char* what;
    int frames_before;
    std::function<void(AnimationPlayer*)> action;
    int frames_after;
    double position;
    const char* current;
    int started; // "animation_started" emissions in all
};

class AnimationReplayTest : public AnimationPlayerTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(AnimationReplayTest, PositionAfterTheSecondPlay) {
    const ReplayCase& c = GetParam();
    player->play("once");
    frames(c.frames_before);
    c.action(player);
    frames(c.frames_after);
    EXPECT_NEAR(player->get_current_animation_position(), c.position, 1e-9) << c.what;
    EXPECT_EQ(player->get_current_animation(), c.current) << c.what;
    EXPECT_EQ(recorder->started.size(), static_cast<size_t>(c.started)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Replays, AnimationReplayTest,
                         ::testing::Values(ReplayCase{"the same animation while it plays goes on", 3,
                                                      [](AnimationPlayer* p) { p->play("once"); }, 1, 0.75, "once", 1},
                                           ReplayCase{"the same animation after its end starts over", 6,
                                                      [](AnimationPlayer* p) { p->play("once"); }, 2, 0.25, "once", 2},
                                           ReplayCase{"another animation starts at its beginning", 3,
                                                      [](AnimationPlayer* p) { p->play("loop"); }, 2, 0.25, "loop", 2},
                                           ReplayCase{"a paused animation resumes where it was", 3,
                                                      [](AnimationPlayer* p) {
                                                          p->pause();
                                                          headless::step(FRAME);
                                                          headless::step(FRAME);
                                                          p->play("once");
                                                      },
                                                      2, 0.75, "once", 2},
                                           ReplayCase{"a stopped animation starts over", 3,
                                                      [](AnimationPlayer* p) {
                                                          p->stop();
                                                          p->play("once");
                                                      },
                                                      2, 0.25, "once", 2},
                                           ReplayCase{"an empty name plays the assigned animation", 6,
                                                      [](AnimationPlayer* p) { p->play(); }, 3, 0.5, "once", 2}));

TEST_F(AnimationPlayerTest, TheEndIsReportedOnceAndTheAnimationPlaysAgainOnRequest) {
    player->play("once");
    frames(5);
    player->play("once");
    frames(5);
    EXPECT_EQ(recorder->finished, (std::vector<std::string>{"once", "once"}));
    EXPECT_EQ(player->get_current_animation(), "");
}

TEST_F(AnimationPlayerTest, AutoplayStartsWhenThePlayerIsReady) {
    AnimationPlayer* second = memnew(AnimationPlayer);
    Ref<AnimationLibrary> library;
    library.instantiate();
    library->add_animation("idle", animation(2.0, Animation::LOOP_LINEAR));
    second->add_animation_library("", library);
    second->set_autoplay("idle");
    EXPECT_FALSE(second->is_playing());
    headless::root()->add_child(second);
    EXPECT_EQ(second->get_current_animation(), "idle");
    memdelete(second);
}

TEST_F(AnimationPlayerTest, PhysicsCallbackModeAdvancesInThePhysicsFrames) {
    player->set_callback_mode_process(AnimationMixer::ANIMATION_CALLBACK_MODE_PROCESS_PHYSICS);
    player->play("loop");
    headless::step(1.0 / 60.0); // the first tick keeps the start
    for (int i = 0; i < 15; ++i) {
        headless::step(1.0 / 60.0);
    }
    EXPECT_NEAR(player->get_current_animation_position(), 0.25, 1e-6);
}

} // namespace
