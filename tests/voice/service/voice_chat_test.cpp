// The voice chat node among the project's services in the headless engine, on
// SDL's dummy driver, with a recording transport in place of the ICE agents:
// what reaches it from peers, and what it sends to them.
#include "voice_chat/voice_chat.hpp"

#include "network_services.hpp"
#include "voice_test_signals.hpp"

#include "brondavel_test/game_scenes.hpp"
#include "brondavel_test/log_capture.hpp"
#include "wait_until.hpp"

#include <godot_cpp/classes/window.hpp>
#include <headless/class_registry.hpp>
#include <headless/runtime.hpp>

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using network_test::RecordingObserver;
using voice_test::FRAME;

// A voice message; without `data` the table has no byte vector, and with
// `no_table` the message has no table at all.
std::string voice_message(const std::optional<std::vector<uint8_t>>& data, bool no_table = false) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> member;
    if (!no_table) {
        flatbuffers::Offset<flatbuffers::Vector<uint8_t>> bytes;
        if (data) {
            bytes = builder.CreateVector(*data);
        }
        flatice::VoiceMessageBuilder voice(builder);
        if (data) {
            voice.add_data(bytes);
        }
        member = voice.Finish().Union();
    }
    builder.Finish(flatice::CreateGameMessage(builder, flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE, member));
    return {reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize()};
}

// One 20 ms packet of a clearly audible tone.
std::vector<uint8_t> one_frame_packet() { return voice_test::encode(voice_test::sine(FRAME, 440.0, 10000.0))[0]; }

class VoiceChatTest : public network_test::NetworkServicesTest {
protected:
    static void SetUpTestSuite() { voice_test::use_dummy_audio_driver(); }

    void SetUp() override {
        NetworkServicesTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        voice_chat = godot::Object::cast_to<VoiceChat>(
            brondavel_test::instantiate_game_scene("res://autoload/GlobalVoiceChat.tscn"));
        ASSERT_NE(voice_chat, nullptr);
        add_to_root(voice_chat);
        set_players(1, {2});
    }

    // Mixes one callback's worth of what the voices hold.
    std::vector<int16_t> mix() {
        std::vector<int16_t> output(FRAME, 0);
        voice_chat->process_playback_data(output.data(), FRAME);
        return output;
    }

    VoiceChat* voice_chat = nullptr;
};

TEST(VoiceChatRegistration, IsARuntimeNodeRegisteredAfterTheSettingsWithNothingBound) {
    brondavel_test::start_engine();
    std::vector<std::string> order;
    for (const auto& summary : headless::classes()) {
        order.push_back(summary.name);
        if (summary.name == "VoiceChat") {
            EXPECT_TRUE(summary.runtime);
            EXPECT_EQ(summary.parent, "Node");
        }
    }
    const auto settings = std::find(order.begin(), order.end(), "Settings");
    ASSERT_NE(settings, order.end());
    ASSERT_NE(settings + 1, order.end());
    EXPECT_EQ(*(settings + 1), "VoiceChat");
    EXPECT_TRUE(headless::class_methods("VoiceChat").empty());
}

TEST(VoiceChatRegistration, InsideTheEditorRunsNoneOfItsCode) {
    brondavel_test::start_engine();
    voice_test::use_dummy_audio_driver();
    headless::set_editor_hint(true);
    brondavel_test::LogCapture log;
    godot::Object* object = headless::instantiate("VoiceChat");
    EXPECT_EQ(godot::Object::cast_to<VoiceChat>(object), nullptr);
    auto* node = godot::Object::cast_to<godot::Node>(object);
    ASSERT_NE(node, nullptr);
    headless::root()->add_child(node);
    headless::run_frames(2);
    node->queue_free();
    headless::step();
    headless::set_editor_hint(false);
    EXPECT_FALSE(log.contains("SDL audio"));
}

TEST_F(VoiceChatTest, StartsUpAsTheVoiceObserverWithTheSubsystemReady) {
    EXPECT_TRUE(voice_chat->is_initialised());
    EXPECT_EQ(voice_chat->get_observed_events(),
              std::unordered_set<flatice::GAME_MESSAGE_TYPE>{flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE});
    EXPECT_EQ(voice_chat->get_audio_process_mode(), AudioProcessManager::IDLE);
    EXPECT_FALSE(voice_chat->is_process_capture_data());
    EXPECT_TRUE(voice_chat->update_device_info());
    EXPECT_EQ(voice_chat->get_capture_device_names().size(), 1U);
}

TEST_F(VoiceChatTest, APeersPacketIsPlayedAsThatPlayersVoice) {
    deliver(2, voice_message(one_frame_packet()));
    drain_incoming();
    const auto output = mix();
    EXPECT_NE(output, std::vector<int16_t>(FRAME, 0));
    EXPECT_GT(voice_chat->get_activity_level(2), 0.05F);
    // Only that voice exists: the average is its own level.
    EXPECT_EQ(voice_chat->get_average_playback_activity_level(), voice_chat->get_activity_level(2));
}

// In the lobby the session holds no players until the match starts (the lobby
// clears it on entry), yet the players in the room are linked and talk: what
// the coordinator delivers comes from a linked peer's ICE agent, and is heard.
TEST_F(VoiceChatTest, ALinkedPeerIsHeardBeforeTheSessionKnowsItsPlayer) {
    session->clear();
    deliver(3, voice_message(one_frame_packet()));
    drain_incoming();
    EXPECT_NE(mix(), std::vector<int16_t>(FRAME, 0));
    EXPECT_GT(voice_chat->get_activity_level(3), 0.05F);
}

struct IgnoredCase {
    const char* name;
    int64_t sender;
    std::string datagram;
    const char* logged; // or null
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.name; }

class IgnoredVoice : public VoiceChatTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredVoice, IsNeitherQueuedNorPlayed) {
    const IgnoredCase& c = GetParam();
    brondavel_test::LogCapture log;
    deliver(c.sender, c.datagram);
    drain_incoming();
    EXPECT_EQ(mix(), std::vector<int16_t>(FRAME, 0));
    EXPECT_EQ(voice_chat->get_average_playback_activity_level(), 0.0F);
    if (c.logged != nullptr) {
        EXPECT_TRUE(log.contains(c.logged)) << c.logged;
    }
}

INSTANTIATE_TEST_SUITE_P(
    VoiceChat, IgnoredVoice,
    ::testing::Values(IgnoredCase{"SenderWithTheLocalVoiceId", 0, voice_message(one_frame_packet()), nullptr},
                      IgnoredCase{
                          "PacketLongerThanOneFrame", 2,
                          voice_message(voice_test::encode(voice_test::sine(2 * FRAME, 440.0, 10000.0), 2 * FRAME)[0]),
                          "Failed to decode Opus data of length"},
                      IgnoredCase{"EmptyPacket", 2, voice_message(std::vector<uint8_t>{}), nullptr},
                      IgnoredCase{"TableWithoutBytes", 2, voice_message(std::nullopt), nullptr},
                      IgnoredCase{"MessageWithoutTable", 2, voice_message(std::nullopt, true), nullptr}),
    [](const ::testing::TestParamInfo<IgnoredCase>& info) { return info.param.name; });

TEST_F(VoiceChatTest, CapturedFramesInNetworkModeGoToEveryPeer) {
    voice_chat->set_audio_process_mode(AudioProcessManager::NETWORK);
    const auto frame = voice_test::sine(FRAME, 440.0, 10000.0);
    voice_chat->process_capture_data(frame.data(), FRAME);
    const auto sent = network_test::of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE);
    ASSERT_EQ(sent.size(), 1U);
    const auto* data = sent[0].get_message()->message_as_VOICE_MESSAGE()->data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data->begin(), data->end()), voice_test::encode(frame)[0]);
}

TEST_F(VoiceChatTest, CapturedFramesInOtherModesStayLocal) {
    const auto frame = voice_test::sine(FRAME, 440.0, 10000.0);
    for (const auto mode : {AudioProcessManager::IDLE, AudioProcessManager::LOCAL_RECORDING}) {
        voice_chat->set_audio_process_mode(mode);
        voice_chat->process_capture_data(frame.data(), FRAME);
    }
    EXPECT_TRUE(network_test::of_type(drain_outgoing(), flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE).empty());
}

TEST_F(VoiceChatTest, LeavingTheTreeStopsTheDevicesAndGivesUpTheVoiceMessages) {
    ASSERT_TRUE(voice_chat->update_device_info());
    ASSERT_TRUE(voice_chat->start_capture_device(0));
    ASSERT_TRUE(voice_chat->start_playback_device(0));
    voice_chat->set_process_capture_data(true);
    voice_chat->set_audio_process_mode(AudioProcessManager::NETWORK);

    godot::memdelete(voice_chat);
    voice_chat = nullptr;
    // The type has no observer any more: another one gets it.
    RecordingObserver other({flatice::GAME_MESSAGE_TYPE_VOICE_MESSAGE});
    coordinator->register_observer(other);
    deliver(2, voice_message(one_frame_packet()));
    EXPECT_TRUE(other.wait_for(1));
    coordinator->unregister_observer(other);
}

} // namespace
