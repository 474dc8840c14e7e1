#include "play_options.hpp"

#include "tool_options/option_reader.hpp"

#include <sstream>

const char* PlayOptions::fault_name(Fault p_fault) {
    switch (p_fault) {
    case Fault::NONE:
        return "none";
    case Fault::KILL_PEER:
        return "kill-peer";
    case Fault::KILL_SERVER:
        return "kill-server";
    }
    return "none";
}

const char* PlayOptions::stage_name(Stage p_stage) {
    switch (p_stage) {
    case Stage::HOME:
        return "home";
    case Stage::LOBBY:
        return "lobby";
    case Stage::ROOM:
        return "room";
    case Stage::GAME_OVER:
        return "game-over";
    case Stage::ALL:
        return "all";
    }
    return "all";
}

std::string PlayOptions::usage() {
    return "usage: brondavel-play [options]\n"
           "Plays a whole match on this machine: a room server on 127.0.0.1, a TURN relay on the machine's\n"
           "address, and one headless game process per player, each driven by a bot through the host's drive mode.\n"
           "\n"
           "  --players N        players, 2 to 4 (default 2)\n"
           "  --seconds S        the match's length in seconds, 10 to 3600 (default 60)\n"
           "  --relay-only       ICE only through the TURN relay (each player's settings ask for relayed candidates)\n"
           "  --output DIR       screenshots, logs and the summary go here (default build/play)\n"
           "  --fault F          none, kill-peer (the last player's process dies mid-match) or kill-server\n"
           "                     (the room server dies mid-match)\n"
           "  --fixed-fps LIST   comma-separated frame rates of the players' clocks, in player order\n"
           "                     (players past the list run on real time; at least one must)\n"
           "  --until STAGE      stop after home, lobby, room, game-over or all (default all) and quit from there\n"
           "  --host FILE        the host program (default: the one built with this program)\n"
           "  --sync-server FILE the room server program (default: the one built with this program)\n"
           "  --project DIR      the game project (default: the source tree's game/)\n"
           "  --library-root DIR where the host finds the built library (default: the build's game/)\n"
           "  --help             this text\n";
}

std::optional<PlayOptions> PlayOptions::parse(const std::vector<std::string>& p_args, std::string& r_error) {
    PlayOptions options;
    options.host_binary = BRONDAVEL_PLAY_HOST_BINARY;
    options.sync_server_binary = BRONDAVEL_PLAY_SYNC_SERVER_BINARY;
    options.project_dir = BRONDAVEL_PLAY_PROJECT_DIR;
    options.library_root = BRONDAVEL_PLAY_LIBRARY_ROOT;
    OptionReader reader(p_args);
    while (reader.next()) {
        const std::string& arg = reader.option();
        auto value = [&](std::string& r_value) { return reader.value(r_value, r_error); };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.show_help = true;
        } else if (arg == "--relay-only") {
            options.relay_only = true;
        } else if (arg == "--players") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (!parse_number(text, options.players) || options.players < 2 || options.players > 4) {
                r_error = "--players takes a number from 2 to 4, not '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--seconds") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (!parse_number(text, options.seconds) || options.seconds < MIN_SECONDS || options.seconds > 3600) {
                r_error = "--seconds takes a whole number from " + std::to_string(MIN_SECONDS) + " to 3600, not '" +
                          text + "'";
                return std::nullopt;
            }
        } else if (arg == "--output") {
            if (!value(options.output_dir)) {
                return std::nullopt;
            }
            if (options.output_dir.empty()) {
                r_error = "--output takes a folder";
                return std::nullopt;
            }
        } else if (arg == "--fault") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (text == "none") {
                options.fault = Fault::NONE;
            } else if (text == "kill-peer") {
                options.fault = Fault::KILL_PEER;
            } else if (text == "kill-server") {
                options.fault = Fault::KILL_SERVER;
            } else {
                r_error = "--fault takes none, kill-peer or kill-server, not '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--until") {
            if (!value(text)) {
                return std::nullopt;
            }
            bool known = false;
            for (const Stage stage : {Stage::HOME, Stage::LOBBY, Stage::ROOM, Stage::GAME_OVER, Stage::ALL}) {
                if (text == stage_name(stage)) {
                    options.until = stage;
                    known = true;
                }
            }
            if (!known) {
                r_error = "--until takes home, lobby, room, game-over or all, not '" + text + "'";
                return std::nullopt;
            }
        } else if (arg == "--fixed-fps") {
            if (!value(text)) {
                return std::nullopt;
            }
            options.fixed_fps.clear();
            std::istringstream list(text);
            std::string item;
            while (std::getline(list, item, ',')) {
                double fps = 0.0;
                if (!parse_number(item, fps) || !(fps >= 1.0) || fps > 1000.0) {
                    r_error = "--fixed-fps takes frame rates from 1 to 1000, not '" + item + "'";
                    return std::nullopt;
                }
                options.fixed_fps.push_back(fps);
            }
        } else if (arg == "--host") {
            if (!value(options.host_binary)) {
                return std::nullopt;
            }
        } else if (arg == "--sync-server") {
            if (!value(options.sync_server_binary)) {
                return std::nullopt;
            }
        } else if (arg == "--project") {
            if (!value(options.project_dir)) {
                return std::nullopt;
            }
        } else if (arg == "--library-root") {
            if (!value(options.library_root)) {
                return std::nullopt;
            }
        } else {
            r_error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    // Players on a fixed clock follow a real-time player's pace in the match.
    if (options.fixed_fps.size() >= static_cast<size_t>(options.players)) {
        r_error = "--fixed-fps: at least one player must run on real time (give fewer rates than players)";
        return std::nullopt;
    }
    return options;
}
