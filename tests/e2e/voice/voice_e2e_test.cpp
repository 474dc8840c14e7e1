// Two player processes, each the game project's services on its own engine
// and on SDL's disk audio driver, linked over real ICE agents on 127.0.0.1.
// A phrase spoken by espeak-ng is the first player's microphone; its voice
// service encodes it, the coordinators carry it, and the second player's
// voice service decodes, mixes and plays it into its playback file, which
// must then hold the phrase: at about the same level, clearly correlated.
#include "signal_alignment.hpp"

#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr int SAMPLE_RATE = 48000;
constexpr std::size_t BYTES_PER_SECOND = SAMPLE_RATE * sizeof(int16_t);

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The phrase as raw 48 kHz mono signed 16-bit samples, made by espeak-ng and
// converted by sox; empty when either tool fails.
std::filesystem::path make_phrase(const brondavel_test::TempDir& dir) {
    const auto wav = dir / "phrase.wav";
    const auto raw = dir / "phrase.raw";
    const std::string speak = "espeak-ng -w " + quoted(wav) + " 'Brondavel voice check, one two three four five.'";
    const std::string convert =
        "sox " + quoted(wav) + " -r 48000 -c 1 -b 16 -e signed-integer -L -t raw " + quoted(raw);
    if (std::system(speak.c_str()) != 0 || std::system(convert.c_str()) != 0) {
        return {};
    }
    return raw;
}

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
    const auto phrase = make_phrase(audio);
    ASSERT_FALSE(phrase.empty()) << "espeak-ng or sox failed";
    const std::vector<int16_t> spoken = voice_e2e::read_samples(phrase.string());
    ASSERT_GT(spoken.size(), static_cast<std::size_t>(SAMPLE_RATE)); // more than a second

    const auto a_speaker = audio / "a-speaker.raw";
    const auto b_speaker = audio / "b-speaker.raw";
    ASSERT_TRUE(start_peers(disk_audio(phrase, a_speaker), disk_audio(audio / "b-microphone.raw", b_speaker)));
    ASSERT_TRUE(link());

    // The listener plays first; the speaker's microphone starts the phrase as it opens.
    b->send("voice -1 0");
    ASSERT_TRUE(b->wait_for_line("@ voice started")) << b->output();
    a->send("voice 0 -1");
    ASSERT_TRUE(a->wait_for_line("@ voice started")) << a->output();
    const std::uintmax_t played_before = size_of(b_speaker);

    // The whole phrase and a second more reach the listener's playback file.
    const std::uintmax_t wanted = played_before + spoken.size() * sizeof(int16_t) + BYTES_PER_SECOND;
    ASSERT_TRUE(wait_for_size(b_speaker, wanted, std::chrono::seconds(60 + spoken.size() / SAMPLE_RATE)))
        << "the playback file holds " << size_of(b_speaker) << " of " << wanted << " bytes";
    expect_both_quit();

    const std::vector<int16_t> played = voice_e2e::read_samples(b_speaker.string());
    const voice_e2e::Alignment whole = voice_e2e::align(spoken, played);
    EXPECT_NEAR(whole.level_db, 0.0, 3.0);
    // Piece by piece (a quarter of a second each): playback has no jitter
    // buffer, so when the listener's device runs a little faster than the
    // speaker's, a packet comes late now and then and what follows is heard a
    // frame later. Such a piece straddles a gap; the others must match.
    const auto pieces = voice_e2e::align_segments(spoken, played, SAMPLE_RATE / 4, SAMPLE_RATE / 5);
    ASSERT_GE(pieces.size(), 4U);
    const auto reference = static_cast<std::ptrdiff_t>(played_before / sizeof(int16_t));
    std::vector<double> delays_ms;
    std::vector<double> correlations;
    std::size_t matching = 0;
    for (const auto& piece : pieces) {
        const double delay_ms = static_cast<double>(piece.offset - reference) * 1000.0 / SAMPLE_RATE;
        std::cout << "piece: correlation " << piece.correlation << " (envelopes " << piece.envelope_correlation
                  << "), level " << piece.level_db << " dB, delay " << delay_ms << " ms\n";
        if (piece.correlation > 0.8 && std::abs(piece.level_db) < 3.0) {
            ++matching;
        }
        delays_ms.push_back(delay_ms);
        correlations.push_back(piece.correlation);
    }
    EXPECT_GE(matching * 3, pieces.size() * 2) << matching << " of " << pieces.size() << " pieces match";
    std::sort(correlations.begin(), correlations.end());
    EXPECT_GT(correlations[correlations.size() / 2], 0.8);
    std::sort(delays_ms.begin(), delays_ms.end());
    const double median_ms = delays_ms[delays_ms.size() / 2];
    std::cout << "whole phrase: level " << whole.level_db << " dB; median delay " << median_ms << " ms ("
              << median_ms / 20.0 << " frames)\n";
    // Heard after it was spoken, and well within a second.
    EXPECT_GT(median_ms, 0.0);
    EXPECT_LT(median_ms, 1000.0);
}

} // namespace
