#pragma once

#include "file_progress.hpp"
#include "play_options.hpp"
#include "play_run.hpp"
#include "play_summary.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The whole run as the players live it: the run's processes start, the
// players go home -> lobby -> one room (the first creates it, the others join
// by its key) -> ready -> the match (they move and attack, the first one
// speaks) -> game over -> play again -> quit, as far as the options say, with
// the faults the options ask for. Every step waits on what the screens show.
// Throws PlayFailure at the first step that does not come about; what was
// seen so far is in the summary.
class PlayFlow {
public:
    PlayFlow(const PlayOptions& p_options, PlayRun& p_run, PlaySummary& p_summary);

    void run();
    // The checks of a finished flow (scores agree, ...), into the summary's failures.
    void check();

private:
    using Stage = PlayOptions::Stage;

    void start();
    void lobby();
    void room();
    void match();
    void game_over();
    void see_game_over(PlayerBot& p_bot);
    // The figures a player notices, into the summary: how long each joiner's
    // links took; how long a move takes to show on the other screens; the
    // frame times while the match ran (reset at its start, read at its end);
    // the voice delay of each listener; the strip of player1's view.
    void measure_lobby();
    void measure_action_to_view();
    void read_frame_times(bool p_reset);
    void measure_mouth_to_ear(PlayerBot& p_bot);
    void write_strip();
    // The figures' loose ceilings, into the summary's failures (a whole run without a fault).
    void check_figures();
    // Every player still in the run plays at once until the lobby owner's
    // countdown shows p_until seconds left.
    void play_together(long p_until);
    bool on_fixed_clock(const PlayerBot& p_bot) const;
    // Every enemy gone on one player is gone on every other (the lobby
    // owner's snapshots settle it within a few frames); the summary gets
    // each player's count of enemies gone.
    void agree_on_enemies();
    void play_again();
    void quit(Stage p_where);
    bool reached(Stage p_stage);

    // Runs p_step for every player still in the run, each on its own thread;
    // rethrows the first failure once all are done.
    void each_player(const std::function<void(PlayerBot&)>& p_step);
    bool alive(const PlayerBot& p_bot) const;

    const PlayOptions& options;
    PlayRun& run_;
    PlaySummary& summary;
    std::vector<int64_t> ids;
    std::vector<bool> killed;
    std::vector<std::string> relay_faults; // links of a relay-only run that run elsewhere
    double match_ceiling = 120.0;
    // The lobby owner's countdown as its bot last read it.
    std::atomic<long> remaining{0};
    // The microphone file's read position on player1 and every other
    // player's playback file size while the match runs.
    FileProgress audio_progress;
    size_t microphone_watch = 0;
    std::vector<size_t> playback_watches;
};
