#pragma once

#include "play_options.hpp"
#include "drive/child_process.hpp"
#include "drive/host_process.hpp"
#include "drive/room_server_process.hpp"
#include "interrupt_guard.hpp"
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
// folder, debug property file and audio files. Every process runs in a
// process group of its own and is ended by stop_all, the destructor or, on an
// interrupt, the guard. Each process's output is written to <name>.log in
// the output folder when the run stops (and on a failure).
class PlayRun {
public:
    PlayRun(const PlayOptions& p_options, InterruptGuard& p_guard);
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
    // The first player's microphone: the spoken phrase, then PHRASE_GAP_SAMPLES
    // of silence, PHRASE_REPEATS times (48 kHz mono signed 16-bit).
    static constexpr int PHRASE_REPEATS = 60;
    static constexpr size_t PHRASE_GAP_SAMPLES = 2 * 48000;
    const std::filesystem::path& phrase_file() const { return phrase; }
    std::filesystem::path speaker_file(int p_index) const;
    std::filesystem::path player_folder(int p_index) const;

    // Faults.
    void kill_room_server();
    void kill_player(int p_index);
    // Stops the player's process (SIGSTOP): its connections stay open but it
    // answers nothing, as when its machine vanishes from the network.
    void freeze_player(int p_index);

    // Ends the run: every player's input is closed (the host quits with 0 if
    // it has not already), then the relay and the room server are asked to
    // end. Returns one line per process that did not exit with 0 (a process
    // killed on purpose is left out), and a line when a child process is left.
    // With p_graceful false (a failed run) the players are killed instead.
    std::vector<std::string> stop_all(bool p_graceful);
    // Writes every process's output so far to its log file in the output folder.
    void write_logs();

private:
    void run_tool(const std::string& p_name, std::vector<std::string> p_args);
    void write_log(const std::string& p_name, const std::string& p_text);

    const PlayOptions& options;
    InterruptGuard& guard;
    std::filesystem::path output_dir;
    std::filesystem::path phrase;
    std::filesystem::path certificate;
    std::string relay_host; // where the relay listens: the machine's address
    uint16_t relay_port = 0;
    std::string relay_user = "brondavel";
    std::string relay_password;
    std::unique_ptr<brondavel_drive::RoomServerProcess> room_server;
    std::unique_ptr<brondavel_drive::ChildProcess> relay;
    std::vector<std::unique_ptr<brondavel_drive::HostProcess>> hosts;
    std::vector<pid_t> groups; // every process group the run started
    std::vector<std::unique_ptr<PlayerBot>> bots;
    std::vector<bool> killed;
    bool room_server_killed = false;
};
