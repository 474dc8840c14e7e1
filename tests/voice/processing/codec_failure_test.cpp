// Codec constructors that fail on demand: this program defines
// opus_encoder_create and opus_decoder_create itself, so the library's calls
// reach these; unless told to fail they pass on to libopus.
#include "voice_chat/audio_process_manager.hpp"

#include "voice_test_signals.hpp"

#include "brondavel_test/log_capture.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <opus.h>

#include <vector>

using voice_test::FRAME;

namespace {

bool fail_encoder_create = false;
bool fail_decoder_create = false;

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" OpusEncoder* opus_encoder_create(opus_int32 rate, int channels, int application, int* error) {
    if (fail_encoder_create) {
        *error = OPUS_ALLOC_FAIL;
        return nullptr;
    }
    static const auto create = real<OpusEncoder* (*)(opus_int32, int, int, int*)>("opus_encoder_create");
    return create(rate, channels, application, error);
}

extern "C" OpusDecoder* opus_decoder_create(opus_int32 rate, int channels, int* error) {
    if (fail_decoder_create) {
        *error = OPUS_ALLOC_FAIL;
        return nullptr;
    }
    static const auto create = real<OpusDecoder* (*)(opus_int32, int, int*)>("opus_decoder_create");
    return create(rate, channels, error);
}

namespace {

class CodecFailureTest : public ::testing::Test {
protected:
    void TearDown() override {
        fail_encoder_create = false;
        fail_decoder_create = false;
    }

    const std::vector<std::vector<uint8_t>> packets = voice_test::encode(voice_test::sine(3 * FRAME, 440.0, 8000.0));
    brondavel_test::LogCapture log;
};

std::string expected_failure(const char* what) {
    return fmt::format("Failed to create Opus {}. Error code: {} ({})", what, OPUS_ALLOC_FAIL,
                       opus_strerror(OPUS_ALLOC_FAIL));
}

} // namespace

// A voice whose decoder could not be made refuses every packet with a warning
// and queues nothing; the voice itself stays.
TEST_F(CodecFailureTest, VoiceWithoutDecoder) {
    AudioProcessManager manager;
    fail_decoder_create = true;
    manager.play_network(3, packets[0].data(), static_cast<uint32_t>(packets[0].size()));
    fail_decoder_create = false;
    manager.play_network(3, packets[1].data(), static_cast<uint32_t>(packets[1].size()));

    // Both packets are refused; within one second the warning is said once.
    EXPECT_EQ(log.count_containing(expected_failure("decoder")), 1U);
    const auto refused = log.matching("Failed to decode Opus data");
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].level, spdlog::level::warn);
    EXPECT_EQ(refused[0].message,
              fmt::format("Failed to decode Opus data of length {}. Error: Opus decoder is null", packets[0].size()));

    // Another player's voice decodes normally and shares the mix with the silent one.
    manager.play_network(4, packets[0].data(), static_cast<uint32_t>(packets[0].size()));
    std::vector<int16_t> out(FRAME, 0);
    manager.process_playback_data(out.data(), FRAME);
    EXPECT_EQ(manager.get_activity_level(3), 0.0F);
    EXPECT_EQ(log.count_containing("Failed to decode Opus data"), 1U);
}

// Without an encoder the capture path does nothing at all; decoding still works.
TEST_F(CodecFailureTest, ManagerWithoutEncoder) {
    fail_encoder_create = true;
    AudioProcessManager manager;
    fail_encoder_create = false;
    EXPECT_FALSE(manager.has_opus_codecs());
    EXPECT_EQ(log.count_containing(expected_failure("encoder")), 1U);

    int frames_sent = 0;
    manager.set_network_callback([&frames_sent](OpusData&&) { ++frames_sent; });
    const std::vector<int16_t> tone = voice_test::sine(2 * FRAME, 440.0, 8000.0);
    for (auto mode : {AudioProcessManager::NETWORK, AudioProcessManager::LOCAL_RECORDING}) {
        manager.set_audio_process_mode(mode);
        manager.process_capture_data(tone.data(), static_cast<uint32_t>(tone.size()));
    }
    EXPECT_EQ(frames_sent, 0);
    EXPECT_EQ(manager.get_capture_activity_level(), 0.0F);
    // No local voice was made: the output stays as the device delivered it.
    std::vector<int16_t> untouched(4, 7);
    manager.process_playback_data(untouched.data(), 4);
    EXPECT_EQ(untouched, std::vector<int16_t>(4, 7));

    for (const auto& packet : packets) {
        manager.play_network(5, packet.data(), static_cast<uint32_t>(packet.size()));
    }
    std::vector<int16_t> out(3 * FRAME, 0);
    manager.process_playback_data(out.data(), static_cast<uint32_t>(out.size()));
    EXPECT_GT(manager.get_activity_level(5), 0.01F);
}
