// The lobby's voice: which devices the voice start opens (settings, preferred
// devices, the defaults) on SDL's dummy driver, and the microphone controls.
#include "lobby_fixture.hpp"

#include "autoload/settings.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screens/lobby_screen.hpp"
#include "sync_server/sync_responses.hpp"
#include "voice_chat/voice_chat.hpp"

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lobby_test {
namespace {

using Responses = sync_server::SyncResponses;

// The dummy driver's one device of each kind, which is also its default.
constexpr const char* CAPTURE_NAME = "System audio capture device";
constexpr const char* PLAYBACK_NAME = "System audio output device";

using LobbyVoiceTest = LobbyTest;

struct VoiceStartCase {
    std::string name;
    bool enabled;
    int32_t index;
    std::string capture;
    std::string playback;
    std::vector<std::string> logged;
    bool started;
};

// The welcome that the lobby accepts starts the devices the settings name.
TEST_F(LobbyVoiceTest, TheVoiceStartOpensThePreferredOrTheDefaultDevices) {
    const std::vector<VoiceStartCase> cases = {
        {"voice chat off", false, 0, CAPTURE_NAME, PLAYBACK_NAME, {"Voice chat is disabled"}, false},
        {"the preferred devices",
         true,
         0,
         CAPTURE_NAME,
         PLAYBACK_NAME,
         {"Voice chat is enabled on capture device index: 0 and device: System audio capture device",
          "Capture device 'System audio capture device' is available at index 0",
          "Playback device 'System audio output device' is available at index 0",
          "Successfully started capture device: System audio capture device at index 0",
          "Successfully started playback device: System audio output device at index 0"},
         true},
        {"devices no longer there",
         true,
         3,
         "Unplugged headset",
         "Unplugged speaker",
         {"Capture device 'Unplugged headset' at index 3 is not available. Using default device: 'System audio "
          "capture device' at index 0",
          "Playback device 'Unplugged speaker' at index 3 is not available. Using default device: 'System audio "
          "output device' at index 0",
          "Successfully started capture device: System audio capture device at index 0",
          "Successfully started playback device: System audio output device at index 0"},
         true},
    };
    for (const VoiceStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        settings()
            ->set_voice_chat_enabled(c.enabled)
            .set_preferred_capture_device(c.index, c.capture)
            .set_preferred_playback_device(c.index, c.playback);
        ASSERT_NE(show_lobby(false), nullptr);
        client->connected = true;
        log.clear();
        receive(Responses::welcome(LobbyScreen::GAME_VERSION));
        for (const std::string& line : c.logged) {
            EXPECT_EQ(log.count_containing(line), 1u) << line;
        }
        const AudioDevices& devices = voice_chat()->get_audio_devices();
        EXPECT_EQ(devices.get_capture_device_id() != 0, c.started);
        EXPECT_EQ(devices.get_playback_device_id() != 0, c.started);
        // The settings keep naming the preferred devices.
        EXPECT_EQ(settings()->get_preferred_capture_device().second, c.capture);
        lobby->queue_free();
        headless::step();
        voice_chat()->stop_all_devices();
    }
}

// The microphone toggle decides whether captured voice is sent; a row's volume
// slider sets that player's playback gain, and the local row's the microphone gain.
TEST_F(LobbyVoiceTest, TheMicrophoneControlsReachTheVoiceService) {
    ASSERT_NE(lobby_in_room(1, {{1, "ann", true}, {2, "bob"}}, true), nullptr);
    for (const bool on : {true, false, true}) {
        lobby->on_mic_toggled(on);
        EXPECT_EQ(voice_chat()->is_process_capture_data(), on);
    }
    voice_chat()->set_mic_boost(1.0);
    lobby->on_player_microphone_volume_changed(2, 0.5F);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.0);
    lobby->on_player_microphone_volume_changed(1, 2.0F);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 2.0);
    // Through the local row's slider, as the user moves it.
    row(1)->boost_slider_value(1.5);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.5);
    row(2)->boost_slider_value(0.0);
    EXPECT_DOUBLE_EQ(voice_chat()->get_mic_boost(), 1.5);
}

} // namespace
} // namespace lobby_test
