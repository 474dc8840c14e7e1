#pragma once

#include <tool_figures/spread.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a run showed, player by player, and the checks that failed: printed
// at the end of the run and written to summary.txt in the output folder.
class PlaySummary {
public:
    struct Player {
        std::string name;
        int64_t id = 0;
        bool killed = false;    // ended on purpose mid-match
        std::string link;       // host or relay, per peer
        std::string latency;    // as the game measured it
        std::string messages;   // game messages sent / received
        std::string enemies;    // enemies killed
        std::string score;      // as the game-over screen shows it
        std::string reason;     // why the match ended, as the game-over screen shows it
        long voice_frames = -1; // 20 ms frames of the playback file that carry sound; -1 unknown
        // The figures a player notices (nothing where the run did not measure them):
        std::optional<Spread> frame_ms;        // frame times while the match ran
        bool fixed_clock = false;              // the host ran on a fixed clock (its frames follow the bot)
        std::optional<double> lobby_ms;        // from its join request to its links being up on every player
        std::optional<Spread> mouth_to_ear_ms; // the first player's phrases, microphone file to playback file
    };

    std::vector<Player> players;
    std::string fault;
    std::string reached; // the last stage the flow reached
    std::vector<std::string> failures;
    // From one player's key press to the other players' copies of its
    // character moving, every player watching every other's moves.
    std::vector<double> action_to_view_ms;

    Player& player(size_t p_index);
    // Counts the 20 ms frames of a raw 48 kHz mono 16-bit file whose level
    // is above -50 dBFS; -1 when the file cannot be read.
    static long voiced_frames(const std::filesystem::path& p_file);

    std::string text() const;
    // Writes text() to p_file; false when it cannot.
    bool write(const std::filesystem::path& p_file) const;
};
