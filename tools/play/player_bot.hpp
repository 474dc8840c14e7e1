#pragma once

#include "drive/host_process.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One player's bot: it plays the game through the host's drive mode only
// (clicks, typing, key presses and input actions, and waits on what the
// screens show), one step at a time. Each step prints one progress line; a
// step that does not come about throws PlayFailure with the player's name
// and the step.
class PlayerBot {
public:
    // p_host is the player's host program in drive mode; p_folder its
    // own output folder (screenshots go there).
    PlayerBot(int p_index, brondavel_drive::HostProcess& p_host, std::filesystem::path p_folder);

    const std::string& name() const { return player_name; }
    int index() const { return player_index; }
    brondavel_drive::HostProcess& process() { return host; }
    // The last p_count lines of the host's output, indented.
    std::string log_tail(size_t p_count) const;
    // The last line of the host's output that holds p_text; empty when none does.
    std::string find_log_line(const std::string& p_text) const;

    // The step the bot is at (for the failure report).
    const std::string& current_step() const { return step; }

    // Waits for the home screen.
    void wait_home();
    // Home screen -> lobby, connected to the room server.
    void open_lobby();
    // The player's id as the room server gave it (from the game's log).
    int64_t player_id();
    // The key of the room the player is in, as the room-key bar shows it.
    std::string room_key();
    // Types p_key into the room-key bar, joins, and waits until the players
    // list holds a row for each of p_ids.
    void join_room(const std::string& p_key, const std::vector<int64_t>& p_ids);
    // Waits until the players list holds a row for each of p_ids.
    void wait_rows(const std::vector<int64_t>& p_ids);
    // Clicks the ready button of the player's own row and waits for its "Ready".
    void get_ready();
    // Waits for the start button to be enabled (everyone ready and linked) and clicks it.
    void start_match();
    // Waits for the game screen.
    void wait_match();
    // Plays for p_seconds: moves around and attacks, in legs of half a second;
    // with p_speak the voice_chat key is held (the microphone is the spoken
    // file). Time passes by running frames, or, with p_pace, by calling it
    // with the number of the half leg (0, 1, ...) in their place.
    void play(double p_seconds, bool p_speak, const std::function<void(long)>& p_pace = {});
    // The ids of the live enemies of the match as the player's game has them
    // now; every id seen is remembered.
    std::set<int64_t> live_enemies();
    // The enemies seen alive in the match that are alive no more.
    std::set<int64_t> gone_enemies() const;
    // The live enemies as live_enemies last read them.
    const std::set<int64_t>& last_live_enemies_read() const { return last_live_enemies; }

    // The round trip the match shows ("Ping: N ms"); empty when it shows none.
    std::string latency();
    // Waits for the game-over screen (p_ceiling seconds at most) and returns
    // the score and the reason it shows.
    struct GameOver {
        std::string score;
        std::string reason;
    };
    GameOver wait_game_over(double p_ceiling);
    // Game over -> play again -> lobby, connected.
    void play_again();
    // Lobby -> home (the exit button), then the home screen's quit button.
    void quit_from_lobby();
    // Game over -> home, then the home screen's quit button.
    void quit_from_game_over();
    // Home screen's quit button (the host then exits).
    void quit_from_home();
    // A screenshot of what the player sees now, named after the step.
    void screenshot(const std::string& p_name);

    // After a failure: a screenshot of what the player sees, if the host still answers.
    void screenshot_after_failure();

    // One drive command; its value ("drive ok VALUE") or PlayFailure.
    std::string drive(const std::string& p_command, double p_ceiling_seconds = 30.0);

private:
    void begin(const std::string& p_step);
    void fail(const std::string& p_reason);
    std::string own_row();
    std::vector<std::string> log_lines() const;

    int player_index;
    std::string player_name;
    brondavel_drive::HostProcess& host;
    std::filesystem::path folder;
    std::string step;
    std::optional<int64_t> id;
    int screenshots = 0;
    std::set<int64_t> seen_enemies;
    std::set<int64_t> last_live_enemies;
};
