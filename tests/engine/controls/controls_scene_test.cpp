// A menu scene holding one of each interactive control loads in the headless
// runtime and is driven by injected input alone.
#include "control_input_test.hpp"

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/h_slider.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/line_edit.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <headless/gui.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

using ControlsSceneTest = ControlInputTest;

// Items are added in code before any input is injected, so that option index 2 and row index 1
// exist when they are chosen.
TEST_F(ControlsSceneTest, EveryControlOfAMenuAnswersInjectedInput) {
    headless::set_resource_dir(BRONDAVEL_CONTROLS_FIXTURES);
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://every_control.tscn");
    ASSERT_TRUE(scene.is_valid());
    Node* menu = scene->instantiate();
    ASSERT_NE(menu, nullptr);
    headless::root()->add_child(menu);
    // Adding the menu to placed lets ControlInputTest::TearDown delete it and step one frame.
    placed.push_back(menu);

    auto* play = menu->get_node<BaseButton>("Play");
    auto* music = menu->get_node<BaseButton>("Music");
    auto* mute = menu->get_node<BaseButton>("Mute");
    auto* name = menu->get_node<LineEdit>("Name");
    auto* quality = menu->get_node<OptionButton>("Quality");
    auto* players = menu->get_node<ItemList>("Players");
    // Volume is only checked to exist. No signal of it is recorded.
    ASSERT_TRUE(play && music && mute && name && quality && players && menu->get_node<HSlider>("Volume"));
    for (const char* level : {"Low", "Medium", "High"}) {
        quality->add_item(level);
    }
    for (const char* player : {"Ada", "Bo"}) {
        players->add_item(player);
    }
    std::vector<ControlSignalRecorder*> recorders;
    // Each recorder tags its entries with its control's name and writes into the fixture
    // recorder's log. Sharing one log keeps the relative order of signals across all six controls.
    auto listen = [&](Object* p_source, const char* p_prefix, const std::vector<const char*>& p_signals) {
        auto* r = memnew(ControlSignalRecorder);
        r->prefix = p_prefix;
        r->shared = &recorder->log;
        r->listen(p_source, p_signals);
        recorders.push_back(r);
    };
    listen(play, "Play", {"pressed"});
    listen(music, "Music", {"toggled"});
    listen(mute, "Mute", {"toggled"});
    listen(name, "Name", {"text_changed", "text_submitted", "text_change_rejected"});
    listen(quality, "Quality", {"item_selected"});
    listen(players, "Players", {"item_selected"});

    // The clicks run in the same order as the expected log. Clicking the line edit focuses it, so
    // the typed text below reaches it.
    headless::click(headless::centre_of(play));
    headless::click(headless::centre_of(music));
    headless::click(headless::centre_of(mute));
    headless::click(headless::centre_of(name));
    // The expected log shows one text_changed per accepted character with the growing text. The
    // final "!" is reported only through text_change_rejected.
    headless::type_text("Ada Lovelace!");
    // Enter submits the accepted text, so text_submitted carries "Ada Lovelace" without the
    // rejected character.
    headless::press_key(KEY_ENTER);
    headless::release_key(KEY_ENTER);
    headless::step();
    headless::choose_option(quality, 2);
    // The click selects row 1 and also takes focus, which is checked after the log.
    headless::click(headless::item_list_item_position(players, 1));
    headless::step();

    const Log expected{"Play:pressed",
                       "Music:toggled:true",
                       "Mute:toggled:true",
                       "Name:text_changed:A",
                       "Name:text_changed:Ad",
                       "Name:text_changed:Ada",
                       "Name:text_changed:Ada ",
                       "Name:text_changed:Ada L",
                       "Name:text_changed:Ada Lo",
                       "Name:text_changed:Ada Lov",
                       "Name:text_changed:Ada Love",
                       "Name:text_changed:Ada Lovel",
                       "Name:text_changed:Ada Lovela",
                       "Name:text_changed:Ada Lovelac",
                       "Name:text_changed:Ada Lovelace",
                       "Name:text_change_rejected:!",
                       "Name:text_submitted:Ada Lovelace",
                       "Quality:item_selected:2",
                       "Players:item_selected:1"};
    EXPECT_EQ(recorder->log, expected);
    // Focus follows the last click, so it ends on the item list rather than on the line edit.
    EXPECT_EQ(headless::root()->gui_get_focus_owner(), players);
    // The extra recorders are not in placed, so they have to be freed here.
    for (ControlSignalRecorder* r : recorders) {
        memdelete(r);
    }
}

} // namespace
