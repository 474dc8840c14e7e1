#pragma once

#include "drive/host_process.hpp"

#include <tool_figures/spread.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
    // When join_room clicked the join button; nothing before.
    std::optional<std::chrono::steady_clock::time_point> join_requested_at() const { return join_requested; }
    // When the first line of the host's output holding p_text came, at or after p_from.
    std::optional<std::chrono::steady_clock::time_point> line_time(const std::string& p_text,
                                                                   std::chrono::steady_clock::time_point p_from) const;
    // Waits until the players list holds a row for each of p_ids.
    void wait_rows(const std::vector<int64_t>& p_ids);
    // Clicks the ready button of the player's own row and waits for its "Ready".
    void get_ready();
    // Waits for the start button to be enabled (everyone ready and linked) and clicks it.
    void start_match();
    // Waits for the game screen.
    void wait_match();
    // Sets the match's countdown (the owner's, which ends the match) to p_seconds.
    void set_match_length(int p_seconds);
    // The countdown the player's match shows; nothing once the match is gone.
    std::optional<long> time_remaining();

    // How a player's time passes while it plays, half a leg at a time: it
    // runs the frames itself and then calls after_frames with the number of
    // the half leg (0, 1, ...), or, on a fixed clock, it runs no frames and
    // calls instead_of_frames in their place.
    struct Pace {
        std::function<void(long)> after_frames;
        std::function<void(long)> instead_of_frames;
    };
    // Plays while p_keep_playing says so (asked before each leg) and for
    // p_ceiling seconds at most: moves around and attacks, in legs of half a
    // second, and, running its own frames, steers its character to the
    // nearest gold dropped by an enemy; with p_speak the voice_chat key is
    // held (the microphone is the spoken file).
    void play(const std::function<bool()>& p_keep_playing, double p_ceiling, bool p_speak, const Pace& p_pace);
    // The ids of the live enemies of the match as the player's game has them
    // now; every id seen is remembered.
    std::set<int64_t> live_enemies();
    // A picture every p_legs legs of play (0: none) into the strip folder.
    void keep_strip(long p_legs) { strip_legs = p_legs; }
    // The strip's pictures so far, oldest first.
    const std::vector<std::filesystem::path>& strip() const { return strip_pictures; }

    // The players' characters in the player's game (every RomanSoldier under
    // the root) and where they stand on the ground.
    struct Character {
        std::string path;
        double x = 0.0;
        double z = 0.0;
    };
    std::vector<Character> characters();
    // The player's own character; nothing when none is found.
    std::optional<Character> own();
    // Reads the node's global position until it holds still over a few
    // frames; where it stands then, or nothing (gone, or never still). A host
    // on a fixed clock (p_fixed_fps above 0) runs those frames at that rate,
    // as time passes for the others, not flat out.
    std::optional<std::array<double, 3>> still_position(const std::string& p_path, double p_fixed_fps);
    // A Vector3 property of a node; nothing when the node or the property is not there.
    std::optional<std::array<double, 3>> vector_of(const std::string& p_path, const std::string& p_property);
    // The host's frame times since the last reset (milliseconds); with
    // p_reset they start again from now. Nothing when the host does not tell.
    std::optional<Spread> frame_times(bool p_reset);

    // The enemies seen alive in the match that are alive no more.
    std::set<int64_t> gone_enemies() const;
    // The live enemies as live_enemies last read them.
    const std::set<int64_t>& last_live_enemies_read() const { return last_live_enemies; }

    // The ICE links the player's log announces as up, by the other player's
    // id: the local and the remote candidate type (host, srflx, prflx, relay).
    struct Link {
        std::string local;
        std::string remote;
    };
    std::map<int64_t, Link> ice_links() const;
    // The game messages the player's game sent and received ("sent/received"),
    // as the coordinator counts them; empty when it does not tell.
    std::string message_counts();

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
    // A screenshot of what the player sees now, named after the step; its file.
    std::filesystem::path screenshot(const std::string& p_name);

    // After a failure: a screenshot of what the player sees, if the host still answers.
    void screenshot_after_failure();

    // One drive command; its value ("drive ok VALUE") or PlayFailure.
    std::string drive(const std::string& p_command, double p_ceiling_seconds = 30.0);

private:
    struct Spot {
        double x = 0.0;
        double z = 0.0;
        double yaw = 0.0;
    };
    // The player's own character (the one whose camera is current) under
    // the root; empty when none is found.
    std::string own_character();
    // Where a node is on the ground (its global position), and for the
    // player's character which way it faces; nothing when the node is gone.
    std::optional<Spot> spot_of(const std::string& p_path, bool p_with_yaw);
    // The nearest gold on the ground, from the enemies seen gone.
    std::optional<Spot> nearest_gold(const Spot& p_from);
    // Runs p_frames frames holding the actions that bring the character
    // towards the nearest gold; false (and no frames run) when there is none.
    bool steer_to_gold(int p_frames);
    void hold(const std::string& p_action, int p_frames);
    void strip_picture();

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
    std::string character;
    std::optional<std::chrono::steady_clock::time_point> join_requested;
    long strip_legs = 0;
    std::chrono::steady_clock::time_point strip_start;
    std::vector<std::filesystem::path> strip_pictures;
};
