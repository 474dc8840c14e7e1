// The lobby players list: rows in fixed slots, the shift on removal, the sort
// that keeps the slots, ownership and locking over every row, the offline row,
// and the relays of the rows' signals pressed by injected clicks.
#include "widget_signal_recorder.hpp"
#include "widget_test.hpp"

#include "autoload/settings.hpp"
#include "brondavel_test/log_capture.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "util/gd_colours.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/texture_rect.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace godot;
using ui_test::WidgetSignalRecorder;

class PlayersListTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        WidgetSignalRecorder::register_once();
        auto* settings = memnew(Settings);
        settings->set_name("Settings");
        add_to_root(settings);
        recorder = add_to_root(memnew(WidgetSignalRecorder));
        list = add_scene_as<LobbyPlayersList>("res://screen_ui/lobby_screen/lobby_players_list.tscn");
        ASSERT_NE(list, nullptr);
        container = list->get_node<Control>("PlayersContainer");
        recorder->listen(list, {"kick_button_pressed", "ready_button_pressed", "owner_button_pressed",
                                "character_changed", "mic_volume_changed"});
        headless::set_pointer_emulation(false, false);
    }
    void TearDown() override {
        headless::set_pointer_emulation(false, true);
        headless::run_frames(2 * static_cast<int>(LobbyPlayer::REFRESH_FRAMES));
        WidgetTest::TearDown();
    }

    LobbyPlayer* add(int64_t id, bool owner = false) {
        LobbyPlayer* row = list->get_or_create_lobby_player(id);
        if (row != nullptr) {
            row->set_is_lobby_owner(owner);
        }
        return row;
    }
    // (id, y) of the container's children in child order.
    std::vector<std::pair<int64_t, float>> slots() const {
        std::vector<std::pair<int64_t, float>> out;
        for (int32_t i = 0; i < container->get_child_count(); ++i) {
            auto* row = Object::cast_to<LobbyPlayer>(container->get_child(i));
            out.emplace_back(row->get_player_id(), row->get_position().y);
        }
        return out;
    }
    float min_height() const { return list->get_custom_minimum_size().y; }
    static void click_on(Control* control) {
        headless::click(headless::centre_of(control));
        headless::step(1.0 / 60.0);
    }

    WidgetSignalRecorder* recorder = nullptr;
    LobbyPlayersList* list = nullptr;
    Control* container = nullptr;
};

using Slots = std::vector<std::pair<int64_t, float>>;

TEST_F(PlayersListTest, RowsTakeSlots167ApartAndTheHeightFollowsOnRequest) {
    add(1);
    add(2);
    add(3);
    EXPECT_EQ(slots(), (Slots{{1, 0}, {2, 167}, {3, 334}}));
    EXPECT_EQ(list->get_player_count(), 3);
    EXPECT_EQ(min_height(), 0);
    list->update_players_container_height();
    EXPECT_EQ(min_height(), 496);
}

struct RemovalCase {
    const char* what;
    std::vector<int64_t> removed;
    Slots after;
    int32_t count;
    float height;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.what; }

class PlayersListRemovalTest : public PlayersListTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(PlayersListRemovalTest, RowsBelowMoveUpOneSlot) {
    const RemovalCase& c = GetParam();
    add(1);
    add(2);
    add(3);
    list->update_players_container_height();
    for (int64_t id : c.removed) {
        list->remove_lobby_player(id);
    }
    EXPECT_EQ(slots(), c.after) << c.what;
    EXPECT_EQ(list->get_player_count(), c.count) << c.what;
    EXPECT_EQ(min_height(), 496) << c.what; // until the lobby asks
    list->update_players_container_height();
    EXPECT_EQ(min_height(), c.height) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Removal, PlayersListRemovalTest,
                         ::testing::Values(RemovalCase{"the middle row", {2}, {{1, 0}, {3, 167}}, 2, 329},
                                           RemovalCase{"the first row", {1}, {{2, 0}, {3, 167}}, 2, 329},
                                           RemovalCase{"the last row", {3}, {{1, 0}, {2, 167}}, 2, 329},
                                           RemovalCase{"an unknown id", {99}, {{1, 0}, {2, 167}, {3, 334}}, 3, 496},
                                           RemovalCase{"all of them", {2, 1, 3}, {}, 0, 0}));

TEST_F(PlayersListTest, SortingKeepsTheSlotsAndPutsTheOwnerFirst) {
    add(7);
    add(3, true);
    add(5);
    list->sort();
    EXPECT_EQ(slots(), (Slots{{3, 0}, {5, 167}, {7, 334}}));
    EXPECT_EQ(list->get_player_count(), 3);
    EXPECT_EQ(list->get_first_lobby_player()->get_player_id(), 3);
}

TEST_F(PlayersListTest, SortingAfterARemovalKeepsTheCompactSlots) {
    add(9);
    add(4);
    add(6, true);
    add(1);
    list->remove_lobby_player(4)->sort();
    EXPECT_EQ(slots(), (Slots{{6, 0}, {1, 167}, {9, 334}}));
}

TEST_F(PlayersListTest, LookUps) {
    EXPECT_EQ(list->get_first_lobby_player(), nullptr);
    LobbyPlayer* a = add(-4);
    add(8);
    EXPECT_TRUE(list->has_lobby_player(-4));
    EXPECT_FALSE(list->has_lobby_player(4));
    EXPECT_EQ(list->get_lobby_player(-4).value_or(nullptr), a);
    EXPECT_FALSE(list->get_lobby_player(5).has_value());
    EXPECT_EQ(list->get_or_create_lobby_player(-4), a);
    EXPECT_EQ(list->get_current_players(), (std::unordered_set<int64_t>{-4, 8}));
    std::vector<int64_t> order;
    list->for_each_player([&order](LobbyPlayer* row) { order.push_back(row->get_player_id()); });
    EXPECT_EQ(order, (std::vector<int64_t>{-4, 8}));
}

TEST_F(PlayersListTest, ANodeThatIsNoRowIsNotFound) {
    auto* stranger = memnew(Control);
    stranger->set_name("77");
    container->add_child(stranger);
    brondavel_test::LogCapture log;
    EXPECT_FALSE(list->get_lobby_player(77).has_value());
    EXPECT_EQ(log.count_containing("Failed to cast the player id 77 to LobbyPlayer"), 1u);
    container->remove_child(stranger);
    memdelete(stranger);
}

TEST_F(PlayersListTest, EveryoneReady) {
    EXPECT_FALSE(list->is_everyone_ready());
    LobbyPlayer* a = add(1);
    LobbyPlayer* b = add(2);
    a->set_is_ready(true);
    EXPECT_FALSE(list->is_everyone_ready());
    b->set_is_ready(true);
    EXPECT_TRUE(list->is_everyone_ready());
}

TEST_F(PlayersListTest, MakeLobbyOwnerMovesTheBadge) {
    LobbyPlayer* a = add(1, true);
    LobbyPlayer* b = add(2);
    EXPECT_FALSE(list->make_lobby_owner(1));
    EXPECT_TRUE(a->is_lobby_owner());
    EXPECT_TRUE(list->make_lobby_owner(2));
    EXPECT_FALSE(a->is_lobby_owner());
    EXPECT_TRUE(b->is_lobby_owner());
    EXPECT_TRUE(list->make_lobby_owner(99));
    EXPECT_FALSE(a->is_lobby_owner());
    EXPECT_FALSE(b->is_lobby_owner());
}

struct ButtonsCase {
    const char* what;
    void (*apply)(LobbyPlayersList*);
    // kick, ready, owner disabled on rows 1 (local owner) and 2
    bool disabled[2][3];
};

void PrintTo(const ButtonsCase& c, std::ostream* out) { *out << c.what; }

class PlayersListButtonsTest : public PlayersListTest, public ::testing::WithParamInterface<ButtonsCase> {};

TEST_P(PlayersListButtonsTest, SetsTheButtonsOfEveryRow) {
    const ButtonsCase& c = GetParam();
    LobbyPlayer* rows[2] = {add(1, true), add(2)};
    list->lock_ui(true);
    c.apply(list);
    const char* names[3] = {"KickButton", "ReadyButton", "OwnerButton"};
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(rows[r]->get_node<Button>(names[k])->is_disabled(), c.disabled[r][k])
                << c.what << ", row " << r + 1 << ", " << names[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PlayersListButtonsTest,
    ::testing::Values(
        ButtonsCase{
            "unlocked", [](LobbyPlayersList* l) { l->lock_ui(false); }, {{false, false, false}, {false, false, false}}},
        ButtonsCase{"locked", [](LobbyPlayersList* l) { l->lock_ui(true); }, {{true, true, true}, {true, true, true}}},
        ButtonsCase{"ownership of 1",
                    [](LobbyPlayersList* l) { l->lock_ui(false)->disable_ownership()->enable_ownership(1); },
                    {{true, false, true}, {false, false, false}}},
        ButtonsCase{"ownership taken away",
                    [](LobbyPlayersList* l) { l->lock_ui(false)->disable_ownership(); },
                    {{true, false, true}, {true, false, true}}}));

TEST_F(PlayersListTest, TheOfflineRowIsTheOnlyRow) {
    add(1);
    add(2);
    list->set_offline(String::utf8("Zoë"), 1);
    ASSERT_EQ(container->get_child_count(), 1);
    LobbyPlayer* row = list->get_first_lobby_player();
    EXPECT_EQ(std::string(String(row->get_name()).utf8().get_data()), "0");
    EXPECT_TRUE(row->is_local_authority());
    EXPECT_EQ(std::string(row->get_player_name().utf8().get_data()), "Zoë");
    EXPECT_EQ(row->get_level(), 1);
    EXPECT_TRUE(row->is_lobby_owner());
    auto* status = row->get_node<Label>("StatusLabel");
    EXPECT_EQ(std::string(status->get_text().utf8().get_data()), "Not ready");
    EXPECT_EQ(status->get_theme_color("font_color"), GDColours::RED);
    EXPECT_TRUE(row->get_node<Button>("KickButton")->is_disabled());
    EXPECT_FALSE(row->get_node<Button>("ReadyButton")->is_disabled());
    EXPECT_TRUE(row->get_node<Button>("OwnerButton")->is_disabled());
    EXPECT_EQ(list->get_player_count(), 1);
    EXPECT_EQ(min_height(), 162);
    list->set_loading();
    EXPECT_EQ(container->get_child_count(), 0);
    EXPECT_EQ(list->get_player_count(), 0);
    EXPECT_EQ(min_height(), 0);
}

TEST_F(PlayersListTest, TheRowsSignalsAreRelayedUnchanged) {
    add(11);
    LobbyPlayer* row = add(22);
    list->lock_ui(false);
    click_on(row->get_node<Button>("KickButton"));
    click_on(row->get_node<Button>("ReadyButton"));
    click_on(row->get_node<Button>("OwnerButton"));
    row->set_character_id(5);
    send(touch(headless::centre_of(row->get_node<TextureRect>("AvatarImage"))));
    row->boost_slider_value(2.0);
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"kick_button_pressed:22", "ready_button_pressed:22", "owner_button_pressed:22",
                                        "character_changed:22,0", "mic_volume_changed:22,2"}));
}

} // namespace
