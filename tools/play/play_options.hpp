#pragma once

#include <optional>
#include <string>
#include <vector>

// What a run of the play program does: how many players, how long they play,
// where the output goes, and the faults a test run injects.
struct PlayOptions {
    // What goes wrong on purpose, once the match runs.
    enum class Fault {
        NONE,
        KILL_PEER,   // the last player's process is killed
        KILL_SERVER, // the room server is killed
    };

    // How far the flow goes before the players quit (the whole flow by default).
    enum class Stage {
        HOME,      // every player on the home screen
        LOBBY,     // every player in the lobby, connected
        ROOM,      // every player in one room, linked and ready
        GAME_OVER, // the match played and over
        ALL,       // and played again, back in the lobby
    };

    int players = 2;
    Stage until = Stage::ALL;
    // The match's length: the lobby owner's countdown starts from it. The
    // last seconds of a match are kept for the checks made while it runs.
    static constexpr int MIN_SECONDS = 10;
    int seconds = 60;
    bool relay_only = false; // ICE only through the TURN relay
    std::string output_dir = "build/play";
    Fault fault = Fault::NONE;
    // Per player (in order) a fixed frame rate for the host's clock; players
    // past the end of the list run on real time.
    std::vector<double> fixed_fps;
    // Where the programs and the project are; the build fills the defaults.
    std::string host_binary;
    std::string sync_server_binary;
    std::string project_dir;
    std::string library_root;
    bool show_help = false;

    // Parses argv (without the program name); on a malformed command line
    // returns nothing and sets r_error.
    static std::optional<PlayOptions> parse(const std::vector<std::string>& p_args, std::string& r_error);
    static std::string usage();
    static const char* fault_name(Fault p_fault);
    static const char* stage_name(Stage p_stage);
};
