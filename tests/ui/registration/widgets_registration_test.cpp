// The widgets as the engine sees them: ordinary classes in their fixed order
// after the services, with their signals and the bound methods' names.
#include "brondavel_test/engine_fixture.hpp"

#include <godot_cpp/variant/string.hpp>

#include <headless/class_registry.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Pairs a class name with the parent class that the engine's class summary must report for it.
struct WidgetClass {
    const char* name;
    const char* parent;
};

// Kept in the order the class list must hold the widgets. The order test walks this vector and
// requires each entry to come after the one before, so reordering it changes what is asserted.
const std::vector<WidgetClass> WIDGETS = {
    {"LobbyPlayer", "Control"},        {"LobbyPlayersList", "Control"}, {"LobbyRoomConnector", "Control"},
    {"LobbyChatInterface", "Control"}, {"MicToggle", "Area2D"},         {"FocusLineEdit", "LineEdit"},
};

// Builds the exact name the registry reports for a bound member: the signature text of the
// resolver instantiated for that class and member. For example, ("FocusLineEdit", "()",
// "on_focus_entered") yields "...[with T = FocusLineEdit; void (T::* Method)() =
// &FocusLineEdit::on_focus_entered]". The parameters text must match character for character,
// including the space after each comma.
std::string resolver_name(const char* cls, const char* parameters, const char* member) {
    return std::string("static constexpr const char* FunctionNameResolver::resolve() [with T = ") + cls +
           "; void (T::* Method)" + parameters + " = &" + cls + "::" + member + "]";
}

// Renders each signal as "name(arg, arg)" in the order the registry returns them, converting godot
// Strings through UTF-8. A signal named character_changed with arguments player_id and
// character_id gives "character_changed(player_id, character_id)". A signal with no arguments
// gives "name()".
std::vector<std::string> signal_texts(const char* cls) {
    std::vector<std::string> out;
    for (const auto& signal : headless::class_signals(cls)) {
        std::string text = godot::String(signal.name).utf8().get_data();
        text += "(";
        for (size_t i = 0; i < signal.arguments.size(); ++i) {
            // The separator goes only before the second and later arguments, so the text never has
            // a leading or trailing comma.
            text += (i > 0 ? ", " : "") + std::string(godot::String(signal.arguments[i].name).utf8().get_data());
        }
        out.push_back(text + ")");
    }
    return out;
}

// The engine starts once, before the suite's first test, so every test here reads the same class
// registry.
class WidgetsRegistrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { brondavel_test::start_engine(); }
};

TEST_F(WidgetsRegistrationTest, OrdinaryClassesInTheirOrderAfterTheVoiceService) {
    std::vector<std::string> order;
    for (const auto& summary : headless::classes()) {
        order.push_back(summary.name);
    }
    // The walk starts at VoiceChat, so the first widget must come after it. Comparing iterators
    // into one vector compares positions.
    auto previous = std::find(order.begin(), order.end(), "VoiceChat");
    ASSERT_NE(previous, order.end());
    for (const WidgetClass& widget : WIDGETS) {
        const auto at = std::find(order.begin(), order.end(), widget.name);
        ASSERT_NE(at, order.end()) << widget.name;
        EXPECT_GT(at, previous) << widget.name;
        // Each widget then becomes the mark that the next widget must pass.
        previous = at;
        const headless::ClassSummary summary = headless::class_summary(widget.name);
        EXPECT_EQ(summary.parent, widget.parent) << widget.name;
        // runtime must be false for every widget listed.
        EXPECT_FALSE(summary.runtime) << widget.name;
    }
}

TEST_F(WidgetsRegistrationTest, BoundMethodsCarryTheResolverNames) {
    // Vector equality checks both the count and the binding order of the reported methods, not
    // just their presence.
    EXPECT_EQ(headless::class_methods("LobbyPlayersList"),
              (std::vector<std::string>{
                  resolver_name("LobbyPlayersList", "(int64_t)", "kick_button_pressed"),
                  resolver_name("LobbyPlayersList", "(int64_t)", "ready_button_pressed"),
                  resolver_name("LobbyPlayersList", "(int64_t)", "owner_button_pressed"),
                  resolver_name("LobbyPlayersList", "(int64_t, int32_t)", "on_request_change_character"),
                  resolver_name("LobbyPlayersList", "(int64_t, float)", "on_player_microphone_volume_changed")}));
    EXPECT_EQ(headless::class_methods("FocusLineEdit"),
              (std::vector<std::string>{resolver_name("FocusLineEdit", "()", "on_focus_entered"),
                                        resolver_name("FocusLineEdit", "()", "on_focus_exited")}));
    EXPECT_EQ(headless::class_methods("MicToggle"),
              (std::vector<std::string>{resolver_name(
                  "MicToggle", "(const godot::Node*, const godot::Ref<godot::InputEvent>&, int64_t)", "event_input")}));
    EXPECT_EQ(headless::class_methods("LobbyChatInterface"),
              (std::vector<std::string>{
                  resolver_name("LobbyChatInterface", "(const godot::String&)", "on_new_message_received"),
                  resolver_name("LobbyChatInterface", "()", "on_scrollbar_size_changed"),
                  resolver_name("LobbyChatInterface", "(bool)", "chat_text_input_focus_changed")}));
    // For these two classes only the number of bound methods is checked.
    EXPECT_EQ(headless::class_methods("LobbyPlayer").size(), 5u);
    EXPECT_EQ(headless::class_methods("LobbyRoomConnector").size(), 4u);
}

TEST_F(WidgetsRegistrationTest, Signals) {
    // LobbyPlayer and LobbyPlayersList must declare these same five signals in the same order.
    const std::vector<std::string> row_signals = {
        "kick_button_pressed(player_id)", "ready_button_pressed(player_id)", "owner_button_pressed(player_id)",
        "character_changed(player_id, character_id)", "mic_volume_changed(player_id, mic_volume)"};
    EXPECT_EQ(signal_texts("LobbyPlayer"), row_signals);
    EXPECT_EQ(signal_texts("LobbyPlayersList"), row_signals);
    EXPECT_EQ(signal_texts("LobbyRoomConnector"),
              (std::vector<std::string>{"join_button_clicked(gameRoomKey)", "leave_button_clicked()",
                                        "signal_is_focus_typing(is_focused)"}));
    EXPECT_EQ(signal_texts("LobbyChatInterface"),
              (std::vector<std::string>{"signal_is_focus_typing(is_focused)", "signal_new_message_received(message)"}));
    EXPECT_EQ(signal_texts("MicToggle"), std::vector<std::string>{"signal_mic_capture_toggle(is_enabled)"});
    EXPECT_EQ(signal_texts("FocusLineEdit"), std::vector<std::string>{"signal_is_focus_typing(is_focused)"});
}

} // namespace
