// Voice chat in the lobby, between two whole game processes: the room server
// on 127.0.0.1, a coturn STUN/TURN server on the machine's address, and two
// host processes in drive mode on SDL's disk audio driver, driven through the
// screens as players would. The first player's microphone is a spoken phrase
// (again and again, with pauses); both go into one room, the first holds its
// voice_chat key, and the second player's playback file must then hear the
// phrase while the second player's row of the first lights its speaking
// indicator. Once in the lobby as the players reach it, and once after a
// match and "play again".
//
// The processes may be starved now and then (a busy machine): every wait has
// a generous ceiling, and the playback is judged as a listener would hear it.
#include "phrase_hearing.hpp"
#include "spoken_phrase.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include "drive/host_process.hpp"
#include "drive/room_server_process.hpp"
#include "drive/stun_probe.hpp"
#include "play_failure.hpp"
#include "player_bot.hpp"

#include "brondavel_test/temp_dir.hpp"
#include "brondavel_test/turn_server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using brondavel_drive::HostProcess;
using namespace std::chrono_literals;

constexpr int SAMPLE_RATE = 48000;
constexpr const char* ROWS = "/root/LobbyScreen/LobbyPlayersScrollContainer/LobbyPlayersList/PlayersContainer/";
// The pause after each saying of the phrase.
constexpr std::size_t PAUSE_SAMPLES = 2 * SAMPLE_RATE;
// How often the phrase is said: about three minutes, so the microphone (which
// starts from the file's beginning whenever the lobby opens it) still speaks
// after a match.
constexpr int SAYINGS = 36;

std::uintmax_t size_of(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

struct Player {
    std::filesystem::path folder;
    std::filesystem::path speaker; // the playback file
    std::unique_ptr<HostProcess> host;
    std::unique_ptr<PlayerBot> bot;
    int64_t id = 0;
};

class LobbyVoice : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> address = brondavel_drive::machine_address();
        ASSERT_TRUE(address.has_value()) << "this machine has no IPv4 interface but the loopback";
        dir = std::make_unique<brondavel_test::TempDir>("brondavel-lobby-voice");
        brondavel_drive::RoomServerLaunch launch;
        launch.program = BRONDAVEL_SYNC_SERVER_BINARY;
        launch.certificate = dir->path() / "server.pem";
        launch.ceiling = 60s;
        server = std::make_unique<brondavel_drive::RoomServerProcess>(launch);
        turn = std::make_unique<brondavel_test::TurnServer>(*address);

        const auto phrase = voice_e2e::speak(dir->path(), "phrase", voice_e2e::PHRASE);
        ASSERT_FALSE(phrase.empty()) << "espeak-ng or sox failed";
        spoken = signal_alignment::read_samples(phrase.string());
        std::vector<int16_t> microphone;
        for (int i = 0; i < SAYINGS; ++i) {
            microphone.insert(microphone.end(), spoken.begin(), spoken.end());
            microphone.resize(microphone.size() + PAUSE_SAMPLES, 0);
        }
        voice_e2e::write_samples(dir->path() / "microphone.raw", microphone);

        start_player("speaker", dir->path() / "microphone.raw");
        start_player("listener", dir->path() / "silence.raw");
    }

    void TearDown() override {
        for (Player& player : players) {
            if (HasFailure() || std::getenv("BRONDAVEL_E2E_VERBOSE") != nullptr) {
                std::cerr << "---- " << player.folder.filename().string() << "\n" << player.host->log() << "\n";
            }
        }
    }

    // A host with voice chat on, its own user folder and settings pointing its
    // ICE agents at the test's STUN and TURN server, its game at the room
    // server, and its audio at files.
    void start_player(const std::string& name, const std::filesystem::path& microphone) {
        Player player;
        player.folder = dir->path() / name;
        player.speaker = player.folder / "speaker.raw";
        const std::filesystem::path user = player.folder / "user";
        std::filesystem::create_directories(user);
        std::ofstream(user / "settings.cfg")
            << "[voice_chat]\n\nenabled=true\n\n[ice]\n\nstun_host=\"" << turn->host()
            << "\"\nstun_port=" << turn->port() << "\nturn_host=\"" << turn->host() << "\"\nturn_port=" << turn->port()
            << "\nturn_username=\"" << turn->username() << "\"\nturn_password=\"" << turn->password() << "\"\n";
        brondavel_drive::HostLaunch launch;
        launch.program = BRONDAVEL_HOST_BINARY;
        launch.project = BRONDAVEL_GAME_DIR;
        launch.user_dir = user;
        launch.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + microphone.string(),
                              "SDL_DISKAUDIOFILE=" + player.speaker.string()};
        launch.sync_server = brondavel_drive::SyncServerTarget{"localhost", server->port(), server->certificate(), ""};
        player.host = std::make_unique<HostProcess>(launch);
        player.bot = std::make_unique<PlayerBot>(static_cast<int>(players.size()), *player.host, player.folder);
        players.push_back(std::move(player));
    }

    Player& speaker() { return players[0]; }
    Player& listener() { return players[1]; }

    // Both players from the home screen into the speaker's room.
    void into_one_room() {
        for (Player& player : players) {
            player.bot->wait_home();
            player.bot->open_lobby();
            player.id = player.bot->player_id();
        }
        const std::string key = speaker().bot->room_key();
        listener().bot->join_room(key, {speaker().id, listener().id});
        speaker().bot->wait_rows({speaker().id, listener().id});
    }

    // Both ready, the speaker starts, a match of a few seconds, game over, and
    // both play again: back in the lobby, in the same room.
    void match_and_play_again() {
        for (Player& player : players) {
            player.bot->get_ready();
        }
        speaker().bot->start_match();
        for (Player& player : players) {
            player.bot->wait_match();
        }
        speaker().bot->set_match_length(3);
        for (Player& player : players) {
            player.bot->wait_game_over(180);
        }
        for (Player& player : players) {
            player.bot->play_again();
        }
        for (Player& player : players) {
            player.bot->wait_rows({speaker().id, listener().id});
        }
    }

    // The texture the listener's row of the speaker shows ("<Object#null>" until one is loaded).
    std::string speaker_indicator() {
        const HostProcess::Reply reply = listener().host->send(
            std::string("get ") + ROWS + std::to_string(speaker().id) + "/PlayerNameLabel/MicImage texture");
        return reply.ok ? reply.value : std::string();
    }

    // The speaker holds its voice_chat key until the listener's playback file
    // holds two sayings of the phrase and a second more; the listener must
    // hear the phrase in it and see the speaker's indicator light up.
    void expect_the_listener_hears_the_speaker() {
        std::string quiet = speaker_indicator();
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while ((quiet.empty() || quiet == "<Object#null>") && std::chrono::steady_clock::now() < deadline) {
            listener().bot->drive("frames 5");
            quiet = speaker_indicator();
        }
        ASSERT_FALSE(quiet.empty() || quiet == "<Object#null>") << "the speaker's row shows no indicator";

        const std::uintmax_t before = size_of(listener().speaker);
        const std::uintmax_t wanted = before + (2 * (spoken.size() + PAUSE_SAMPLES) + SAMPLE_RATE) * sizeof(int16_t);
        speaker().bot->drive("action-press voice_chat");
        bool lit = false;
        const auto ceiling = std::chrono::steady_clock::now() + 240s;
        while (size_of(listener().speaker) < wanted && std::chrono::steady_clock::now() < ceiling) {
            const std::string shown = speaker_indicator();
            lit = lit || (!shown.empty() && shown != quiet);
            std::this_thread::sleep_for(50ms);
        }
        speaker().bot->drive("action-release voice_chat");
        ASSERT_GE(size_of(listener().speaker), wanted) << "the listener's playback file stopped growing";
        EXPECT_TRUE(lit) << "the listener's row of the speaker never showed it speaking";

        std::vector<int16_t> played = signal_alignment::read_samples(listener().speaker.string());
        played.erase(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                          before / sizeof(int16_t), played.size())));
        const voice_e2e::PhraseHearing hearing = voice_e2e::hear(spoken, played);
        std::cout << hearing.describe() << "\n";
        EXPECT_TRUE(hearing.heard()) << hearing.describe();
    }

    // Both go home and quit; each host must end with 0 and no sanitizer report.
    void expect_both_quit() {
        for (Player& player : players) {
            player.bot->quit_from_lobby();
        }
        for (Player& player : players) {
            EXPECT_EQ(player.host->end_input(60s), 0) << player.folder.filename().string();
            for (const char* report :
                 {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "WARNING: ThreadSanitizer"}) {
                EXPECT_EQ(player.host->log().find(report), std::string::npos) << report;
            }
        }
    }

    // Runs the steps; a step that does not come about fails the test with its reason.
    void run(const std::function<void()>& steps) {
        try {
            steps();
        } catch (const PlayFailure& failure) {
            FAIL() << failure.who << ", " << failure.step << ": " << failure.what();
        }
    }

    std::unique_ptr<brondavel_test::TempDir> dir;
    std::unique_ptr<brondavel_drive::RoomServerProcess> server;
    std::unique_ptr<brondavel_test::TurnServer> turn;
    std::vector<int16_t> spoken;
    std::vector<Player> players;
};

TEST_F(LobbyVoice, APlayerSpeakingInTheRoomIsHeardByTheOther) {
    run([&] {
        into_one_room();
        expect_the_listener_hears_the_speaker();
        expect_both_quit();
    });
}

TEST_F(LobbyVoice, AfterPlayAgainAPlayerSpeakingIsHeardAgain) {
    run([&] {
        into_one_room();
        match_and_play_again();
        expect_the_listener_hears_the_speaker();
        expect_both_quit();
    });
}

} // namespace
