// The microphone toggle: the latch a tap flips, push-to-talk on "voice_chat",
// the typing switch, and the icons that load in the background.
#include "widget_test.hpp"

#include "brondavel_test/log_capture.hpp"
#include "screen_ui/common/mic_toggle.hpp"

#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/callable.hpp>

#include <headless/loading.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace godot;

class MicSignalRecorder : public Node {
    GDCLASS(MicSignalRecorder, Node)

public:
    void on_toggle(bool is_enabled) { values.push_back(is_enabled); }
    std::vector<bool> values;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD("on_toggle", "is_enabled"), &MicSignalRecorder::on_toggle);
    }
};

const Vector2 ON_ICON(100, 100); // the toggle's place in the test
const Vector2 OFF_ICON(400, 400);

class MicToggleTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        static bool registered = false;
        if (!registered) {
            ClassDB::register_class<MicSignalRecorder>();
            registered = true;
        }
        InputMap* map = InputMap::get_singleton();
        if (!map->has_action("voice_chat")) {
            map->add_action("voice_chat");
            Ref<InputEventKey> v;
            v.instantiate();
            v->set_keycode(KEY_V);
            map->action_add_event("voice_chat", v);
        }
        recorder = add_to_root(memnew(MicSignalRecorder));
    }

    // Lets the toggle collect its icon loads, so the next test's toggle starts
    // from loads of its own.
    void TearDown() override {
        if (toggle != nullptr) {
            headless::hold_threaded_loads(false);
            EXPECT_TRUE(headless::run_until([&] { return !toggle->is_processing(); }, 10.0));
        }
        WidgetTest::TearDown();
    }

    // The toggle scene at (100, 100), listened to by the recorder.
    MicToggle* add_toggle() {
        toggle = add_scene_as<MicToggle>("res://screen_ui/common/mic_toggle.tscn");
        if (toggle != nullptr) {
            toggle->set_position(ON_ICON);
            toggle->connect("signal_mic_capture_toggle", Callable(recorder, "on_toggle"));
        }
        return toggle;
    }

    // The path of the icon the sprite shows; "" for none.
    static std::string sprite_icon(MicToggle* toggle) {
        if (toggle == nullptr) {
            return "(no toggle)";
        }
        Ref<Texture2D> texture = toggle->get_node<Sprite2D>("MicSprite")->get_texture();
        return texture.is_valid() ? std::string(texture->get_path().utf8().get_data()) : "";
    }
    const std::string ON_ICON_PATH = MicToggle::MIC_ON_TEXTURE;
    const std::string OFF_ICON_PATH = MicToggle::MIC_OFF_TEXTURE;

    MicSignalRecorder* recorder = nullptr;
    MicToggle* toggle = nullptr;
};

// One step of a state-machine case and the signal values it must produce.
struct Step {
    enum Kind { TAP, TAP_RELEASE, KEY_PRESS, KEY_RELEASE, KEY_ECHO, LATCH_ON, LATCH_OFF, TYPING, NOT_TYPING } kind;
    std::vector<bool> emitted;
};

struct MachineCase {
    const char* what;
    std::vector<Step> steps;
    bool latch_after;
};

void PrintTo(const MachineCase& c, std::ostream* out) { *out << c.what; }

class MicToggleMachineTest : public MicToggleTest, public ::testing::WithParamInterface<MachineCase> {};

TEST_P(MicToggleMachineTest, EmitsTheValueOfEachTransition) {
    const MachineCase& c = GetParam();
    add_toggle();
    ASSERT_NE(toggle, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        recorder->values.clear();
        switch (c.steps[i].kind) {
        case Step::TAP:
            send(touch(ON_ICON));
            break;
        case Step::TAP_RELEASE:
            send(touch(ON_ICON, false));
            break;
        case Step::KEY_PRESS:
            send(key(KEY_V, true));
            break;
        case Step::KEY_RELEASE:
            send(key(KEY_V, false));
            break;
        case Step::KEY_ECHO:
            send(key(KEY_V, true, true));
            break;
        case Step::LATCH_ON:
            toggle->set_toggling_voice_icon(true);
            break;
        case Step::LATCH_OFF:
            toggle->set_toggling_voice_icon(false);
            break;
        case Step::TYPING:
            toggle->set_process_mic_keybinding_shortcut(true);
            break;
        case Step::NOT_TYPING:
            toggle->set_process_mic_keybinding_shortcut(false);
            break;
        }
        EXPECT_EQ(recorder->values, c.steps[i].emitted) << c.what << ", step " << i;
    }
    EXPECT_EQ(toggle->is_mic_enabled(), c.latch_after) << c.what;
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Transitions, MicToggleMachineTest,
    ::testing::Values(
        MachineCase{"tap, tap", {{S::TAP, {true}}, {S::TAP, {false}}}, false},
        MachineCase{"a tap's release does nothing", {{S::TAP, {true}}, {S::TAP_RELEASE, {}}}, true},
        MachineCase{
            "latched, then push-to-talk", {{S::TAP, {true}}, {S::KEY_PRESS, {true}}, {S::KEY_RELEASE, {false}}}, false},
        MachineCase{
            "a tap while the key is held", {{S::KEY_PRESS, {true}}, {S::TAP, {}}, {S::KEY_RELEASE, {false}}}, false},
        MachineCase{
            "typing switches the key off, and on again",
            {{S::TYPING, {}}, {S::KEY_PRESS, {}}, {S::KEY_RELEASE, {}}, {S::NOT_TYPING, {}}, {S::KEY_PRESS, {true}}},
            false},
        MachineCase{"typing leaves taps alone", {{S::TYPING, {}}, {S::TAP, {true}}}, true},
        MachineCase{"a latch set while the key is held keeps it open",
                    {{S::KEY_PRESS, {true}}, {S::LATCH_ON, {true}}, {S::KEY_RELEASE, {true}}, {S::KEY_RELEASE, {true}}},
                    true},
        MachineCase{"the screen clears the latch", {{S::TAP, {true}}, {S::LATCH_OFF, {false}}}, false},
        MachineCase{"key echoes are not presses", {{S::KEY_ECHO, {}}}, false},
        MachineCase{
            "the signal goes out without a change", {{S::LATCH_OFF, {false}}, {S::LATCH_OFF, {false}}}, false}));

TEST_F(MicToggleTest, ThePushToTalkActionItselfOpensAndClosesTheMicrophone) {
    add_toggle();
    send(action("voice_chat", true));
    send(action("voice_chat", false));
    EXPECT_EQ(recorder->values, (std::vector<bool>{true, false}));
}

TEST_F(MicToggleTest, TheIconFollowsTheValueOnceBothHaveLoaded) {
    add_toggle();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(headless::run_until([&] { return !toggle->is_processing(); }, 10.0));
    EXPECT_EQ(sprite_icon(toggle), OFF_ICON_PATH); // default_enabled is false
    send(touch(ON_ICON));
    EXPECT_EQ(sprite_icon(toggle), ON_ICON_PATH);
    toggle->set_toggling_voice_icon(false);
    EXPECT_EQ(sprite_icon(toggle), OFF_ICON_PATH);
}

TEST_F(MicToggleTest, AnArrivingIconFollowsTheDefaultNotTheValue) {
    headless::hold_threaded_loads(true);
    add_toggle();
    ASSERT_NE(toggle, nullptr);
    toggle->set_default_enabled(true);
    toggle->set_toggling_voice_icon(false); // wants the off icon, which is not there yet
    EXPECT_EQ(sprite_icon(toggle), "");
    headless::hold_threaded_loads(false);
    ASSERT_TRUE(headless::run_until([&] { return !toggle->is_processing(); }, 10.0));
    EXPECT_EQ(sprite_icon(toggle), ON_ICON_PATH);
    EXPECT_EQ(recorder->values, std::vector<bool>{false}); // arrivals emit nothing
}

TEST_F(MicToggleTest, ABrokenIconIsLoggedOnceAndPollingEnds) {
    write_resource("images/mic_capture_disabled.png", "not an image");
    // The fixture's earlier tests may have cached the good image under this path.
    brondavel_test::LogCapture log;
    if (ResourceLoader::get_singleton()->has_cached(MicToggle::MIC_OFF_TEXTURE)) {
        GTEST_SKIP() << "the off icon is cached from an earlier test";
    }
    add_toggle();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(headless::run_until([&] { return !toggle->is_processing(); }, 10.0));
    headless::run_frames(5);
    EXPECT_EQ(log.count_containing("Failed to load the mic off texture"), 1u);
    EXPECT_EQ(sprite_icon(toggle), "");
    send(touch(ON_ICON));
    EXPECT_EQ(recorder->values, std::vector<bool>{true}); // the value works without the icon
    EXPECT_EQ(sprite_icon(toggle), ON_ICON_PATH);
}

} // namespace
