// Two player processes, each the game project's services on its own engine
// and on SDL's disk audio driver, linked over real ICE agents on 127.0.0.1.
// A phrase spoken by espeak-ng is the first player's microphone; its voice
// service encodes it, the coordinators carry it, and the second player's
// voice service decodes, mixes and plays it into its playback file, where a
// listener must hear it: the phrase's sounds in order, at about the spoken
// level, soon after they were spoken. The two processes may be starved now
// and then (a busy machine): the check is of what the listener hears, not of
// sample-exact timing, and every wait has a generous ceiling.
#include "phrase_hearing.hpp"
#include "spoken_phrase.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int SAMPLE_RATE = 48000;
constexpr std::size_t BYTES_PER_SECOND = SAMPLE_RATE * sizeof(int16_t);

std::uintmax_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Waits, polling, until the file holds at least `bytes`; false after the ceiling.
bool wait_for_size(const std::filesystem::path& path, std::uintmax_t bytes, std::chrono::seconds ceiling) {
    const auto deadline = std::chrono::steady_clock::now() + ceiling;
    while (size_of(path) < bytes) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class VoiceEndToEnd : public brondavel_test::PeerPairTest {
protected:
    VoiceEndToEnd() : PeerPairTest("brondavel-peer") {}

    // A player's arguments: SDL's disk audio driver, reading its microphone
    // from `microphone` and playing into `speaker`.
    static std::vector<std::string> disk_audio(const std::filesystem::path& microphone,
                                               const std::filesystem::path& speaker) {
        return {"--env", "SDL_AUDIODRIVER=disk",
                "--env", "SDL_DISKAUDIOFILEIN=" + microphone.string(),
                "--env", "SDL_DISKAUDIOFILE=" + speaker.string()};
    }

    brondavel_test::TempDir audio{"brondavel-voice-e2e"};
};

TEST_F(VoiceEndToEnd, ASpokenPhraseIsHeardByTheOtherPlayer) {
    const auto phrase = voice_e2e::speak(audio.path(), "phrase", voice_e2e::PHRASE);
    ASSERT_FALSE(phrase.empty()) << "espeak-ng or sox failed";
    const std::vector<int16_t> spoken = signal_alignment::read_samples(phrase.string());
    ASSERT_GT(spoken.size(), static_cast<std::size_t>(SAMPLE_RATE)); // more than a second

    const auto a_speaker = audio / "a-speaker.raw";
    const auto b_speaker = audio / "b-speaker.raw";
    ASSERT_TRUE(start_peers(disk_audio(phrase, a_speaker), disk_audio(audio / "b-microphone.raw", b_speaker)));
    ASSERT_TRUE(link());

    // The listener plays first; the speaker's microphone starts the phrase as it opens.
    b->send("voice -1 0");
    ASSERT_TRUE(b->wait_for_line("@ voice started", std::chrono::seconds(60))) << b->output();
    a->send("voice 0 -1");
    ASSERT_TRUE(a->wait_for_line("@ voice started", std::chrono::seconds(60))) << a->output();
    const std::uintmax_t played_before = size_of(b_speaker);

    // The whole phrase and a second more reach the listener's playback file.
    const std::uintmax_t wanted = played_before + spoken.size() * sizeof(int16_t) + BYTES_PER_SECOND;
    ASSERT_TRUE(wait_for_size(b_speaker, wanted, std::chrono::seconds(120 + spoken.size() / SAMPLE_RATE)))
        << "the playback file holds " << size_of(b_speaker) << " of " << wanted << " bytes";
    expect_both_quit();

    std::vector<int16_t> played = signal_alignment::read_samples(b_speaker.string());
    played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(played_before / sizeof(int16_t)));
    const voice_e2e::PhraseHearing hearing = voice_e2e::hear(spoken, played);
    std::cout << hearing.describe() << "\n";
    EXPECT_TRUE(hearing.heard()) << hearing.describe();
    // Heard after it was spoken, and well within a second: the whole phrase's
    // median, as single pieces may come a little later on a starved machine.
    EXPECT_GT(hearing.delay_ms, 0.0);
    EXPECT_LT(hearing.delay_ms, 1000.0);
}

} // namespace
