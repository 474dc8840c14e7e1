#pragma once

#include "play_options.hpp"
#include "play_process.hpp"
#include "player_bot.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The processes of one run and the files they share, all under the output
// folder: the spoken phrase (espeak-ng and sox), the room server
// (sync_server, with its certificate), the TURN relay (coturn) and one
// headless game process per player in drive mode, each with its own user
// folder, debug property file and audio files. Every process is started from
// the thread that made the run and is ended by stop_all or the destructor.
class PlayRun {
public:
    explicit PlayRun(const PlayOptions& p_options);
    // Kills whatever still runs.
    ~PlayRun();
    PlayRun(const PlayRun&) = delete;
    PlayRun& operator=(const PlayRun&) = delete;

    const std::filesystem::path& output() const { return output_dir; }

    // The steps of the start, in this order; each throws PlayFailure.
    void prepare_output();
    void make_phrase();
    void start_room_server();
    void start_relay();
    PlayerBot& start_player(int p_index);

    std::vector<std::unique_ptr<PlayerBot>>& players() { return bots; }
    const std::filesystem::path& phrase_file() const { return phrase; }
    std::filesystem::path speaker_file(int p_index) const;
    std::filesystem::path player_folder(int p_index) const;
    PlayProcess* room_server_process() { return room_server.get(); }

    // Faults.
    void kill_room_server();
    void kill_player(int p_index);

    // Ends the run: every player's input is closed (the host quits with 0 if
    // it has not already), then the relay and the room server are asked to
    // end. Returns one line per process that did not exit with 0 (a process
    // killed on purpose is left out), and a line when a child process is left.
    // With p_graceful false (a failed run) the players are killed instead.
    std::vector<std::string> stop_all(bool p_graceful);

private:
    std::unique_ptr<PlayProcess> start(PlayProcess::Spec p_spec);
    void run_tool(const std::string& p_name, std::vector<std::string> p_args);

    const PlayOptions& options;
    std::filesystem::path output_dir;
    std::filesystem::path phrase;
    std::filesystem::path certificate;
    std::string room_server_host = "localhost";
    uint16_t room_server_port = 0;
    uint16_t relay_port = 0;
    std::string relay_user = "brondavel";
    std::string relay_password;
    std::unique_ptr<PlayProcess> room_server;
    std::unique_ptr<PlayProcess> relay;
    std::vector<std::unique_ptr<PlayProcess>> hosts;
    std::vector<std::unique_ptr<PlayerBot>> bots;
    std::vector<bool> killed;
    bool room_server_killed = false;
};
