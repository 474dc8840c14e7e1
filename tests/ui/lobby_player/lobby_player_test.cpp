// The lobby player row: its buttons and avatar driven by injected clicks and
// touches, the level read back from its label, the display order and text,
// the images it loads in the background, and the default volume.
#include "widget_signal_recorder.hpp"
#include "widget_test.hpp"

#include "autoload/settings.hpp"
#include "brondavel_test/log_capture.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screens/game_player.hpp"
#include "util/gd_colours.hpp"
#include "util/loggable_text.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/slider.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_rect.hpp>

#include <headless/gui.hpp>
#include <headless/loading.hpp>
#include <headless/runtime.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace godot;
using ui_test::WidgetSignalRecorder;

constexpr const char* ROW_SCENE = "res://screen_ui/lobby_screen/lobby_player.tscn";

// Fixture for rows made from the project scene, with a Settings node and a signal recorder added
// to the root before each test.
class LobbyPlayerTest : public ui_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Registers the recorder class on the first call only, since every test's SetUp reaches
        // here.
        WidgetSignalRecorder::register_once();
        settings = memnew(Settings);
        // Named Settings so the node sits at the root under that name; the volume tests show that
        // rows take their defaults from it.
        settings->set_name("Settings");
        add_to_root(settings);
        recorder = add_to_root(memnew(WidgetSignalRecorder));
        headless::set_pointer_emulation(false, false);
    }
    void TearDown() override {
        // Releases any loads a test held back; otherwise the frames below could not finish them,
        // and the next test would inherit pending requests.
        headless::hold_threaded_loads(false);
        // Collect what the rows asked the loader for, so the next test starts clean.
        headless::run_frames(2 * static_cast<int>(LobbyPlayer::REFRESH_FRAMES));
        headless::set_pointer_emulation(false, true);
        WidgetTest::TearDown();
    }

    // A row of the project's scene with the given id, listened to by the recorder.
    LobbyPlayer* add_row(int64_t id) {
        // Returns null when the scene does not yield a LobbyPlayer. Otherwise the id is set and
        // the five row signals are recorded as "signal:args" entries in recorder->log.
        auto* row = add_scene_as<LobbyPlayer>(ROW_SCENE);
        if (row != nullptr) {
            row->set_player_id(id);
            recorder->listen(row, {"kick_button_pressed", "ready_button_pressed", "owner_button_pressed",
                                   "character_changed", "mic_volume_changed"});
        }
        return row;
    }

    template <typename T>
    static T* child(LobbyPlayer* row, const char* path) {
        // Paths are relative to the row, e.g. "PlayerNameLabel/MicImage" reaches the mic icon
        // under the name label.
        return row->get_node<T>(path);
    }
    // Converts through UTF-8, so texts such as "Zoë" compare equal to the UTF-8 literals in the
    // tests.
    static std::string text(const String& s) { return s.utf8().get_data(); }
    // Gives the resource path of the shown texture, or "" when the rect has none; the image tests
    // poll this until the background load lands.
    static std::string image_of(LobbyPlayer* row, const char* rect) {
        Ref<Texture2D> texture = child<TextureRect>(row, rect)->get_texture();
        return texture.is_valid() ? text(texture->get_path()) : "";
    }
    static void click_on(Control* control) {
        // The click is followed by one 1/60 s step, so the input is processed and any signal
        // recorded before the caller checks.
        headless::click(headless::centre_of(control));
        headless::step(1.0 / 60.0);
    }
    // Uses the row's operator<<, which the text tests compare with the fmt::format form.
    static std::string stream_text(const LobbyPlayer& row) {
        std::ostringstream out;
        out << row;
        return out.str();
    }

    Settings* settings = nullptr;
    WidgetSignalRecorder* recorder = nullptr;
};

struct LevelCase {
    const char* label;
    int32_t level;
    const char* logged; // "" when nothing is logged
};

// Quotes the label so the parameter names for "" and " 5" stay readable in test output.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << "'" << c.label << "'"; }

class LobbyPlayerLevelTest : public LobbyPlayerTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LobbyPlayerLevelTest, ReadsTheLevelBackFromItsLabel) {
    const LevelCase& c = GetParam();
    LobbyPlayer* row = add_row(1);
    ASSERT_NE(row, nullptr);
    child<Label>(row, "PlayerLevelLabel")->set_text(String::utf8(c.label));
    brondavel_test::LogCapture log;
    EXPECT_EQ(row->get_level(), c.level);
    // An empty expectation means the conversion must log no error at all.
    if (*c.logged != 0) {
        EXPECT_EQ(log.count_containing(c.logged), 1u) << c.label;
    } else {
        EXPECT_EQ(log.count(spdlog::level::err), 0u) << c.label;
    }
}

// Signs are accepted ("+7" is 7, "-2" is -2), but letters, an empty label and a leading space fall
// back to level 1 with a log line. "2147483648" is one past the int32 maximum 2147483647, so it
// fails the int32 conversion itself and yields 0, with that conversion's own message.
INSTANTIATE_TEST_SUITE_P(
    Levels, LobbyPlayerLevelTest,
    ::testing::Values(LevelCase{"3", 3, ""}, LevelCase{"+7", 7, ""}, LevelCase{"-2", -2, ""},
                      LevelCase{"abc", 1,
                                "Failed to convert the player level string 'abc' to int. Assuming level is 1"},
                      LevelCase{"", 1, "Failed to convert the player level string '' to int. Assuming level is 1"},
                      LevelCase{" 5", 1, "Failed to convert the player level string ' 5' to int"},
                      LevelCase{"2147483648", 0, "Failed to convert godot::String '2147483648' to std::int32_t"}));

TEST_F(LobbyPlayerTest, SetPlayerLevelWritesTheLabel) {
    LobbyPlayer* row = add_row(1);
    row->set_player_level(12);
    // set_player_level writes the decimal text and get_level reads the same label back, so the
    // round trip gives 12.
    EXPECT_EQ(text(child<Label>(row, "PlayerLevelLabel")->get_text()), "12");
    EXPECT_EQ(row->get_level(), 12);
}

struct CharacterCase {
    int32_t character;
    int64_t next;
};

class LobbyPlayerCharacterTest : public LobbyPlayerTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(LobbyPlayerCharacterTest, ATouchOnTheAvatarAsksForTheNextCharacter) {
    const CharacterCase& c = GetParam();
    LobbyPlayer* row = add_row(42);
    row->set_character_id(c.character);
    send(touch(headless::centre_of(child<TextureRect>(row, "AvatarImage"))));
    // The signal carries the row's id and the next character; the row keeps its own character
    // until the lobby sets a new one.
    EXPECT_EQ(recorder->log, std::vector<std::string>{"character_changed:42," + std::to_string(c.next)});
    EXPECT_EQ(row->get_character_id(), c.character); // changes only when the lobby says so
}

// Each id asks for the one after it, and the last, 5, wraps to 0.
INSTANTIATE_TEST_SUITE_P(WrapAround, LobbyPlayerCharacterTest,
                         ::testing::Values(CharacterCase{0, 1}, CharacterCase{1, 2}, CharacterCase{2, 3},
                                           CharacterCase{3, 4}, CharacterCase{4, 5}, CharacterCase{5, 0}));

// An id from outside that names no character (the server's, say) leaves the
// row's own: the avatar it asks for next is always a known one.
TEST_F(LobbyPlayerTest, AnIdThatNamesNoCharacterIsRefused) {
    LobbyPlayer* row = add_row(42);
    row->set_character_id(2);
    // Covers both sides: below zero, exactly CHARACTER_COUNT as the first id past the known ones,
    // and the int32 extremes.
    for (const int32_t unknown : {-1, -3, LobbyPlayer::CHARACTER_COUNT, std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()}) {
        SCOPED_TRACE(unknown);
        // A fresh capture for each value, so each refusal must log exactly one warning of its own.
        brondavel_test::LogCapture log;
        row->set_character_id(unknown);
        EXPECT_EQ(row->get_character_id(), 2);
        EXPECT_EQ(log.count(spdlog::level::warn), 1u);
    }
    send(touch(headless::centre_of(child<TextureRect>(row, "AvatarImage"))));
    // The character is still 2, so the next touch asks for 3.
    EXPECT_EQ(recorder->log, std::vector<std::string>{"character_changed:42,3"});
}

// Only a pressed touch on the avatar asks for a character: a mouse click, a released touch and a
// touch on the status label record nothing.
TEST_F(LobbyPlayerTest, ClicksReleasesAndTouchesElsewhereDoNotChangeTheCharacter) {
    LobbyPlayer* row = add_row(42);
    const Vector2 avatar = headless::centre_of(child<TextureRect>(row, "AvatarImage"));
    click_on(child<TextureRect>(row, "AvatarImage"));
    send(touch(avatar, false));
    send(touch(headless::centre_of(child<Label>(row, "StatusLabel"))));
    EXPECT_TRUE(recorder->log.empty());
}

TEST_F(LobbyPlayerTest, ButtonsPressedByTheUserCarryThePlayerId) {
    LobbyPlayer* row = add_row(-7);
    click_on(child<Button>(row, "KickButton"));
    click_on(child<Button>(row, "ReadyButton"));
    click_on(child<Button>(row, "OwnerButton"));
    // The enable methods return the row, so they chain. Once the buttons are disabled, the second
    // round of clicks must add nothing, leaving three entries that carry the negative id -7.
    row->enable_kick_button(false)->enable_ready_button(false)->enable_make_owner_button(false);
    click_on(child<Button>(row, "KickButton"));
    click_on(child<Button>(row, "ReadyButton"));
    click_on(child<Button>(row, "OwnerButton"));
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"kick_button_pressed:-7", "ready_button_pressed:-7",
                                                       "owner_button_pressed:-7"}));
}

TEST_F(LobbyPlayerTest, TheIdNamesTheNode) {
    LobbyPlayer* row = add_row(-12);
    EXPECT_EQ(text(row->get_name()), "-12");
    // The node name is the full 64-bit id in decimal; 9000000000 does not fit in 32 bits and must
    // not be cut.
    row->set_player_id(9000000000LL);
    EXPECT_EQ(text(row->get_name()), "9000000000");
}

TEST_F(LobbyPlayerTest, ReadinessShowsInTheStatusAndTheButtonNamesTheAction) {
    LobbyPlayer* row = add_row(1);
    auto* status = child<Label>(row, "StatusLabel");
    auto* button = child<Button>(row, "ReadyButton");
    // Readiness sets the status text and colour only; the button text changes only when
    // update_ready_button_text is called.
    row->set_is_ready(true);
    EXPECT_EQ(text(status->get_text()), "Ready");
    EXPECT_EQ(status->get_theme_color("font_color"), GDColours::GREEN);
    EXPECT_EQ(text(button->get_text()), "  Ready  "); // left alone
    row->update_ready_button_text();
    // The button names the action that toggling would take: a ready row shows "Not ready", and a
    // row that is not ready shows "  Ready  " with its padding.
    EXPECT_EQ(text(button->get_text()), "Not ready");
    row->toggle_ready();
    EXPECT_FALSE(row->is_ready());
    EXPECT_EQ(text(status->get_text()), "Not ready");
    EXPECT_EQ(status->get_theme_color("font_color"), GDColours::RED);
    EXPECT_EQ(text(button->get_text()), "Not ready"); // left alone
    row->update_ready_button_text();
    EXPECT_EQ(text(button->get_text()), "  Ready  ");
}

TEST_F(LobbyPlayerTest, NameOwnerAndColours) {
    LobbyPlayer* row = add_row(1);
    row->set_player_name(String::utf8("Zoë"))->set_player_name_text_colour(GDColours::BLUE)->set_is_lobby_owner(true);
    EXPECT_EQ(text(row->get_player_name()), "Zoë");
    EXPECT_EQ(child<Label>(row, "PlayerNameLabel")->get_theme_color("font_color"), GDColours::BLUE);
    EXPECT_TRUE(row->is_lobby_owner());
    row->set_is_lobby_owner(false);
    EXPECT_FALSE(row->is_lobby_owner());
}

TEST_F(LobbyPlayerTest, TheOwnerFlagIsTheBadgesOwnVisibleFlag) {
    LobbyPlayer* row = add_row(1);
    row->set_is_lobby_owner(true);
    row->set_visible(false); // the badge is hidden in the tree, but still set
    // The flag reads the badge's own visible flag, not whether it is visible in the tree, so
    // hiding the row leaves it true.
    EXPECT_TRUE(row->is_lobby_owner());
}

struct OrderCase {
    const char* what;
    int64_t a_id;
    bool a_owner;
    int64_t b_id;
    bool b_owner;
    bool a_first;
    bool b_first;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.what; }

class LobbyPlayerOrderTest : public LobbyPlayerTest, public ::testing::WithParamInterface<OrderCase> {};

// Checks operator< both ways, so a tie shows as neither row coming before the other.
TEST_P(LobbyPlayerOrderTest, OwnersFirstThenAscendingIds) {
    const OrderCase& c = GetParam();
    LobbyPlayer* a = add_row(c.a_id);
    LobbyPlayer* b = add_row(c.b_id);
    a->set_is_lobby_owner(c.a_owner);
    b->set_is_lobby_owner(c.b_owner);
    EXPECT_EQ(*a < *b, c.a_first) << c.what;
    EXPECT_EQ(*b < *a, c.b_first) << c.what;
}

// An owner precedes any non-owner whatever the ids (9 before 1). Otherwise lower ids come first,
// negatives included (-5 before 3), and the same holds between two owners (2 before 8). Equal rows
// are not less than each other, as a strict ordering needs.
INSTANTIATE_TEST_SUITE_P(Order, LobbyPlayerOrderTest,
                         ::testing::Values(OrderCase{"an owner 9 before a non-owner 1", 9, true, 1, false, true, false},
                                           OrderCase{"non-owners -5 and 3", -5, false, 3, false, true, false},
                                           OrderCase{"two owners by id", 8, true, 2, true, false, true},
                                           OrderCase{"equal rows", 4, false, 4, false, false, false}));

TEST_F(LobbyPlayerTest, TheStreamTextOfARow) {
    LobbyPlayer* row = add_row(42);
    // The setters return the row, so one chain sets every field the text lists.
    row->set_player_name("Cobalt")->set_player_level(3)->set_character_id(2)->set_is_ready(true);
    const std::string expected = "LobbyPlayer{player_id=42, name='Cobalt', level=3, character_id=2, is_ready=true, "
                                 "is_lobby_owner=false, status='Ready'}";
    EXPECT_EQ(stream_text(*row), expected);
    EXPECT_EQ(fmt::format("{}", *row), expected);
}

// The name comes from the server: the text form keeps it on one short line.
TEST_F(LobbyPlayerTest, TheStreamTextOfARowEscapesAndCutsTheName) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Newline and carriage return become \n and \r, and the escape byte becomes \x1B. A backslash
    // is doubled and bytes above ASCII appear as \x escapes. A 64 KiB name is cut to
    // MAX_LOGGED_TEXT_BYTES and followed by its full length.
    const std::vector<Case> cases = {
        {"a\nb\rc", "a\\nb\\rc"},
        {"\x1B[31mred\\", "\\x1B[31mred\\\\"},
        {"Zo\xC3\xAB", "Zo\\xC3\\xAB"},
        {std::string(64 * 1024, 'n'), std::string(MAX_LOGGED_TEXT_BYTES, 'n') + "... (65536 bytes)"},
    };
    LobbyPlayer* row = add_row(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        row->set_player_name(String::utf8(c.name.c_str()));
        const std::string text = stream_text(*row);
        // Only the prefix up to and including the name is checked, so the fields after it do not
        // matter here.
        EXPECT_TRUE(text.starts_with("LobbyPlayer{player_id=7, name='" + c.shown + "', level=")) << text;
        EXPECT_EQ(fmt::format("{}", *row), text);
    }
}

TEST_F(LobbyPlayerTest, TheGameRecordOfARowStartsAtTheFirstSpawnPoint) {
    LobbyPlayer* row = add_row(42);
    row->set_player_name(String::utf8("Zoë"))->set_player_level(3)->set_character_id(5)->set_is_lobby_owner(false);
    // GamePlayer::from copies id, name, level, ownership and character from the row and sets the
    // spawn index to 0.
    const GamePlayer record = GamePlayer::from(*row);
    EXPECT_EQ(record.get_player_id(), 42);
    EXPECT_EQ(record.get_username(), "Zoë");
    EXPECT_EQ(record.get_level(), 3);
    EXPECT_FALSE(record.is_lobby_owner());
    EXPECT_EQ(record.get_character_id(), 5);
    EXPECT_EQ(record.get_spawn_index(), 0);
}

TEST_F(LobbyPlayerTest, OnlyANewCharacterAsksForItsAvatar) {
    // Holding threaded loads keeps a request in progress, so the loader's status shows whether the
    // row asked for an image.
    headless::hold_threaded_loads(true);
    LobbyPlayer* row = add_row(1);
    ResourceLoader* loader = ResourceLoader::get_singleton();
    row->set_character_id(0); // the id it already has
    // Setting the id the row already has makes no request, so the loader has no load under that
    // path.
    EXPECT_EQ(loader->load_threaded_get_status("res://images/avatars/0.png"),
              ResourceLoader::THREAD_LOAD_INVALID_RESOURCE);
    row->set_character_id(3);
    EXPECT_EQ(loader->load_threaded_get_status("res://images/avatars/3.png"), ResourceLoader::THREAD_LOAD_IN_PROGRESS);
    headless::hold_threaded_loads(false);
    // Once loads are released, the row picks up the finished texture by itself.
    EXPECT_TRUE(headless::run_until([&] { return image_of(row, "AvatarImage") == "res://images/avatars/3.png"; }, 10));
}

struct MicCase {
    const char* what;
    double slider;
    bool speaking;
    const char* image;
};

void PrintTo(const MicCase& c, std::ostream* out) { *out << c.what; }

class LobbyPlayerMicTest : public LobbyPlayerTest, public ::testing::WithParamInterface<MicCase> {};

TEST_P(LobbyPlayerMicTest, ShowsTheMicrophoneState) {
    const MicCase& c = GetParam();
    LobbyPlayer* row = add_row(1);
    row->boost_slider_value(c.slider)->set_is_speaking(c.speaking);
    // Polled because the icon is loaded in the background.
    EXPECT_TRUE(headless::run_until([&] { return image_of(row, "PlayerNameLabel/MicImage") == c.image; }, 10))
        << c.what << ": " << image_of(row, "PlayerNameLabel/MicImage");
}

// At volume 0 the icon shows disabled even while the player speaks; above 0 it shows active when
// speaking and idle when silent.
INSTANTIATE_TEST_SUITE_P(
    States, LobbyPlayerMicTest,
    ::testing::Values(MicCase{"silent at volume 0", 0.0, false, "res://images/lobby_mic/mic_disabled.png"},
                      MicCase{"speaking at volume 0", 0.0, true, "res://images/lobby_mic/mic_disabled.png"},
                      MicCase{"speaking", 1.5, true, "res://images/lobby_mic/mic_active.png"},
                      MicCase{"silent", 0.5, false, "res://images/lobby_mic/mic_idle.png"}));

TEST_F(LobbyPlayerTest, AnImageThatFailsIsLoggedOnce) {
    // The file exists but is not an image, so its threaded load ends in THREAD_LOAD_FAILED.
    write_resource("images/avatars/4.png", "not an image");
    brondavel_test::LogCapture log;
    LobbyPlayer* row = add_row(1);
    row->set_character_id(4);
    const char* line = "Failed to load resource: res://images/avatars/4.png. Status: THREAD_LOAD_FAILED";
    ASSERT_TRUE(headless::run_until([&] { return log.contains(line); }, 10));
    // Ten more refresh periods pass, and the failure must still have been logged once, not once
    // per refresh.
    headless::run_frames(10 * static_cast<int>(LobbyPlayer::REFRESH_FRAMES));
    EXPECT_EQ(log.count_containing(line), 1u);
    EXPECT_EQ(image_of(row, "AvatarImage"), "res://images/avatars/0.png"); // the old image stays
}

struct VolumeCase {
    const char* what;
    bool voice_enabled;
    double boost;
    bool local;
    double slider;
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

class LobbyPlayerVolumeTest : public LobbyPlayerTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(LobbyPlayerVolumeTest, TheDefaultVolumeComesFromTheSettings) {
    const VolumeCase& c = GetParam();
    settings->set_voice_chat_enabled(c.voice_enabled).set_microphone_boost(c.boost);
    LobbyPlayer* row = add_row(5);
    // Starts from 2.0, a value none of the defaults equals, so setting the default always changes
    // the slider and is reported; the clear then drops this first report.
    row->boost_slider_value(2.0);
    recorder->log.clear();
    row->set_local_authority(c.local)->set_default_boost_slider_value();
    EXPECT_DOUBLE_EQ(child<Slider>(row, "PlayerNameLabel/MicImage/OutputBoostSlider")->get_value(), c.slider);
    std::ostringstream expected;
    // A streamed double prints 0.0 as 0 and 1.0 as 1, which is how the expected log entry is
    // written.
    expected << "mic_volume_changed:5," << c.slider;
    EXPECT_EQ(recorder->log, std::vector<std::string>{expected.str()}) << c.what;
}

// With voice off every row defaults to 0. With voice on, the local row takes the settings' boost,
// with 1.3 becoming 1.5 on the slider, while other rows default to 1.0 whatever the boost.
INSTANTIATE_TEST_SUITE_P(Defaults, LobbyPlayerVolumeTest,
                         ::testing::Values(VolumeCase{"voice off, local row", false, 1.5, true, 0.0},
                                           VolumeCase{"voice off, other row", false, 1.5, false, 0.0},
                                           VolumeCase{"voice on, local row", true, 1.5, true, 1.5},
                                           VolumeCase{"voice on, boost snapped", true, 1.3, true, 1.5},
                                           VolumeCase{"voice on, other row", true, 2.5, false, 1.0}));

TEST_F(LobbyPlayerTest, TheSliderSnapsAndEveryChangeIsReported) {
    LobbyPlayer* row = add_row(5);
    recorder->log.clear();
    // 3.7 lands at 2.5 and is reported. 3.0 also lands at 2.5, which is no change, so nothing is
    // reported. 0.2 lands at 0 and is reported.
    row->boost_slider_value(3.7)->boost_slider_value(3.0)->boost_slider_value(0.2);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"mic_volume_changed:5,2.5", "mic_volume_changed:5,0"}));
    row->update_microphone_ui();
    // After update_microphone_ui, the label reads "Volume".
    EXPECT_EQ(text(child<Label>(row, "PlayerNameLabel/MicImage/OutputBoostLabel")->get_text()), "Volume");
}

} // namespace
