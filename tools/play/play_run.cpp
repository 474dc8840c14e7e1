#include "play_run.hpp"

#include "play_failure.hpp"

#include <drive/stun_probe.hpp>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// A program by name, looked up on PATH as a shell would.
std::string find_program(const std::string& p_name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / p_name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    throw PlayFailure("run", "start", p_name + " is not installed (scripts/setup installs it)");
}

std::string random_text(size_t p_length) {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text;
    for (size_t i = 0; i < p_length; ++i) {
        text.push_back("0123456789abcdef"[digit(device)]);
    }
    return text;
}

// Processes still in one of p_groups, or still children of this process.
std::vector<std::string> stray_processes(const std::vector<pid_t>& p_groups) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) {
            continue;
        }
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos || close + 2 > text.size()) {
            continue;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        std::string parent;
        long group = 0;
        fields >> state >> parent >> group;
        bool ours = parent == self;
        for (const pid_t watched : p_groups) {
            ours = ours || group == watched;
        }
        if (ours) {
            found.push_back(pid + " " + text.substr(0, close + 1));
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace

PlayRun::PlayRun(const PlayOptions& p_options, InterruptGuard& p_guard)
    : options(p_options), guard(p_guard), output_dir(fs::absolute(p_options.output_dir)) {}

PlayRun::~PlayRun() {
    // Each helper kills its process group as it goes.
    bots.clear();
    hosts.clear();
    relay.reset();
    room_server.reset();
}

void PlayRun::write_log(const std::string& p_name, const std::string& p_text) {
    std::ofstream file(output_dir / (p_name + ".log"), std::ios::trunc);
    file << p_text;
}

void PlayRun::write_logs() {
    for (size_t i = 0; i < hosts.size(); ++i) {
        write_log("player" + std::to_string(i + 1), hosts[i]->log());
    }
    if (room_server) {
        write_log("room-server", room_server->log());
    }
    if (relay) {
        write_log("relay", relay->log());
    }
}

void PlayRun::run_tool(const std::string& p_name, std::vector<std::string> p_args) {
    std::unique_ptr<brondavel_drive::ChildProcess> tool;
    try {
        tool = std::make_unique<brondavel_drive::ChildProcess>(
            brondavel_drive::ChildLaunch{find_program(p_name), std::move(p_args), {}});
    } catch (const std::exception& error) {
        throw PlayFailure("run", "phrase", error.what());
    }
    guard.watch(tool->pid());
    tool->close_input();
    const int code = tool->wait_exit(std::chrono::seconds(120));
    if (code != 0) {
        throw PlayFailure("run", "phrase", p_name + " exited with " + std::to_string(code) + ":\n" + tool->log());
    }
}

fs::path PlayRun::player_folder(int p_index) const { return output_dir / ("player" + std::to_string(p_index + 1)); }

fs::path PlayRun::speaker_file(int p_index) const { return player_folder(p_index) / "speaker.raw"; }

void PlayRun::prepare_output() {
    std::error_code error;
    fs::create_directories(output_dir, error);
    for (int i = 0; i < options.players; ++i) {
        const fs::path folder = player_folder(i);
        // What an earlier run left: its screenshots, audio and user folder.
        fs::remove_all(folder, error);
        fs::create_directories(folder / "user", error);
        if (!fs::is_directory(folder / "user")) {
            throw PlayFailure("run", "output", "cannot make " + (folder / "user").string());
        }
    }
    std::printf("[run] output in %s\n", output_dir.c_str());
}

void PlayRun::make_phrase() {
    std::printf("[run] making the spoken phrase (espeak-ng, sox)\n");
    std::fflush(stdout);
    const fs::path wav = output_dir / "phrase.wav";
    phrase = output_dir / "phrase.raw";
    run_tool("espeak-ng", {"-w", wav.string(), "Brondavel voice check, one two three four five."});
    // SDL's disk driver reads raw samples in the device's format (48 kHz mono
    // signed 16-bit) from the file's start when the microphone opens, and
    // silence past its end: the phrase, then two seconds of silence, over and
    // over for about five minutes, so the microphone still speaks in the match.
    run_tool("sox", {wav.string(), "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", "-L", "-t", "raw",
                     phrase.string(), "pad", "0", std::to_string(PHRASE_GAP_SAMPLES / 48000), "repeat",
                     std::to_string(PHRASE_REPEATS - 1)});
}

void PlayRun::start_room_server() {
    brondavel_drive::RoomServerLaunch launch;
    launch.program = options.sync_server_binary;
    launch.certificate = output_dir / "room-server.pem";
    launch.args = {"--room-size", std::to_string(std::max(options.players, 4))};
    launch.ceiling = seconds(60);
    try {
        room_server = std::make_unique<brondavel_drive::RoomServerProcess>(launch);
    } catch (const std::exception& error) {
        throw PlayFailure("run", "room server", error.what());
    }
    groups.push_back(room_server->child().pid());
    guard.watch(room_server->child().pid());
    std::printf("[run] room server on %s:%u\n", room_server->address().c_str(), room_server->port());
    std::fflush(stdout);
}

void PlayRun::start_relay() {
    relay_password = random_text(24);
    // On the machine's own address: the players' agents never send to 127.0.0.1.
    relay_host = brondavel_drive::machine_address().value_or("127.0.0.1");
    const std::string program = find_program("turnserver");
    for (int attempt = 0; attempt < 5 && !relay; ++attempt) {
        relay_port = brondavel_drive::free_udp_port(relay_host);
        const fs::path folder = output_dir / "relay";
        std::error_code error;
        fs::create_directories(folder, error);
        std::unique_ptr<brondavel_drive::ChildProcess> process;
        try {
            process = std::make_unique<brondavel_drive::ChildProcess>(brondavel_drive::ChildLaunch{
                program,
                {"-n", "--listening-ip=" + relay_host, "--relay-ip=" + relay_host,
                 "--listening-port=" + std::to_string(relay_port), "--lt-cred-mech",
                 "--user=" + relay_user + ":" + relay_password, "--realm=brondavel.play", "--allow-loopback-peers",
                 "--no-tcp", "--no-tls", "--no-dtls", "--no-tcp-relay", "--no-cli", "--no-rfc5780",
                 "--userdb=" + (folder / "turndb").string(), "--pidfile=" + (folder / "turnserver.pid").string(),
                 "--log-file=stdout", "--simple-log"},
                {}});
        } catch (const std::exception& error) {
            throw PlayFailure("run", "relay", error.what());
        }
        guard.watch(process->pid());
        groups.push_back(process->pid());
        // Up when it answers a STUN request; a relay that exits (the port
        // was taken meanwhile) is tried again on another port.
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (std::chrono::steady_clock::now() < deadline && process->wait_exit(std::chrono::milliseconds(0)) < 0) {
            if (brondavel_drive::stun_answers(relay_host, relay_port, 200)) {
                relay = std::move(process);
                break;
            }
        }
        if (process) {
            write_log("relay", process->log());
            process.reset();
        }
    }
    if (!relay) {
        throw PlayFailure("run", "relay", "coturn did not start (see " + (output_dir / "relay.log").string() + ")");
    }
    std::printf("[run] TURN relay on %s:%u\n", relay_host.c_str(), relay_port);
    std::fflush(stdout);
}

PlayerBot& PlayRun::start_player(int p_index) {
    const fs::path folder = player_folder(p_index);
    // The player's settings as a user would have set them: voice chat on, and
    // the run's relay as STUN server and TURN relay (and as the only way, with --relay-only).
    const fs::path settings_file = folder / "user" / "settings.cfg";
    {
        std::ofstream settings(settings_file);
        settings << "[voice_chat]\n\nenabled=true\n\n"
                 << "[ice]\n\n"
                 << "stun_host=\"" << relay_host << "\"\n"
                 << "stun_port=" << relay_port << "\n"
                 << "turn_host=\"" << relay_host << "\"\n"
                 << "turn_port=" << relay_port << "\n"
                 << "turn_username=\"" << relay_user << "\"\n"
                 << "turn_password=\"" << relay_password << "\"\n";
        // ICE through the TURN relay only: the agents gather relayed candidates alone.
        if (options.relay_only) {
            settings << "relay_only=true\n";
        }
        if (!settings) {
            throw PlayFailure("run", "start player" + std::to_string(p_index + 1),
                              "cannot write " + settings_file.string());
        }
    }
    brondavel_drive::HostLaunch launch;
    launch.program = options.host_binary;
    launch.project = options.project_dir;
    launch.user_dir = folder / "user";
    launch.args = {"--library-root", options.library_root};
    if (static_cast<size_t>(p_index) < options.fixed_fps.size()) {
        launch.args.push_back("--fixed-fps");
        launch.args.push_back(std::to_string(options.fixed_fps[static_cast<size_t>(p_index)]));
    }
    // The first player's microphone is the spoken phrase; the others' are silent.
    const fs::path microphone = p_index == 0 ? phrase : folder / "microphone.raw";
    // The room server: through the debug property file and the trusted certificate.
    launch.sync_server =
        brondavel_drive::SyncServerTarget{"localhost", room_server->port(), room_server->certificate(), ""};
    launch.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + microphone.string(),
                          "SDL_DISKAUDIOFILE=" + speaker_file(p_index).string()};
    const std::string name = "player" + std::to_string(p_index + 1);
    try {
        hosts.push_back(std::make_unique<brondavel_drive::HostProcess>(launch));
    } catch (const std::exception& error) {
        throw PlayFailure(name, "start", error.what());
    }
    guard.watch(hosts.back()->pid());
    groups.push_back(hosts.back()->pid());
    killed.push_back(false);
    bots.push_back(std::make_unique<PlayerBot>(p_index, *hosts.back(), folder));
    std::printf("[run] %s started (pid %d)\n", name.c_str(), static_cast<int>(hosts.back()->pid()));
    std::fflush(stdout);
    return *bots.back();
}

void PlayRun::kill_room_server() {
    if (room_server) {
        std::printf("[run] killing the room server\n");
        std::fflush(stdout);
        room_server_killed = true;
        room_server->child().signal_group(SIGKILL);
        room_server->child().wait_exit(seconds(30));
    }
}

void PlayRun::kill_player(int p_index) {
    auto& host = hosts.at(static_cast<size_t>(p_index));
    std::printf("[run] killing player%d\n", p_index + 1);
    std::fflush(stdout);
    killed[static_cast<size_t>(p_index)] = true;
    host->child().signal_group(SIGKILL);
    host->child().wait_exit(seconds(30));
}

void PlayRun::freeze_player(int p_index) {
    std::printf("[run] stopping player%d's process (SIGSTOP)\n", p_index + 1);
    std::fflush(stdout);
    killed[static_cast<size_t>(p_index)] = true;
    hosts.at(static_cast<size_t>(p_index))->child().signal_group(SIGSTOP);
}

std::vector<std::string> PlayRun::stop_all(bool p_graceful) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (!p_graceful && !hosts[i]->child().has_exited()) {
            hosts[i]->child().signal_group(SIGKILL);
            killed[i] = true;
        }
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        // The end of its input quits a host that has not quit yet, with 0.
        const int code = hosts[i]->end_input(seconds(60));
        if (code != 0 && !killed[i]) {
            problems.push_back("player" + std::to_string(i + 1) + " exited with " + std::to_string(code));
        }
    }
    if (relay) {
        relay->signal_group(SIGTERM);
        relay->wait_exit(seconds(30));
    }
    if (room_server && !room_server_killed) {
        room_server->child().signal_group(SIGTERM);
        const int code = room_server->child().wait_exit(seconds(30));
        if (code != 0) {
            problems.push_back("the room server exited with " + std::to_string(code));
        }
    }
    write_logs();
    // A sanitizer build reports into the logs; any report fails the run.
    const char* const reports[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                   "runtime error:", "WARNING: ThreadSanitizer"};
    for (size_t i = 0; i < hosts.size(); ++i) {
        const std::string log = hosts[i]->log();
        for (const char* report : reports) {
            if (log.find(report) != std::string::npos) {
                problems.push_back("player" + std::to_string(i + 1) + "'s log holds a sanitizer report (\"" + report +
                                   "\")");
            }
        }
    }
    for (const std::string& process : stray_processes(groups)) {
        problems.push_back("a process of the run is left: " + process);
    }
    return problems;
}
