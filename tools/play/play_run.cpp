#include "play_run.hpp"

#include "play_failure.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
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

// A UDP port on 127.0.0.1 that is free now.
uint16_t free_udp_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// Whether a STUN server answers a binding request on 127.0.0.1:p_port within p_wait_ms.
bool stun_answers(uint16_t p_port, int p_wait_ms) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    std::array<uint8_t, 20> request{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
    for (size_t i = 8; i < request.size(); ++i) {
        request[i] = static_cast<uint8_t>(i * 11);
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(p_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof(server)) ==
        static_cast<ssize_t>(request.size())) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, p_wait_ms) == 1) {
            std::array<uint8_t, 512> response{};
            const ssize_t received = ::recv(fd, response.data(), response.size(), 0);
            answered = received >= 20 && response[0] == 0x01 && response[1] == 0x01 &&
                       std::memcmp(response.data() + 8, request.data() + 8, 12) == 0;
        }
    }
    ::close(fd);
    return answered;
}

// Children of this process that are still there (reaped or not).
std::vector<std::string> child_processes() {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        std::string parent;
        fields >> state >> parent;
        if (parent == self) {
            found.push_back(pid + " " + text.substr(0, close + 1));
        }
    }
    ::closedir(proc);
    return found;
}

} // namespace

PlayRun::PlayRun(const PlayOptions& p_options) : options(p_options), output_dir(fs::absolute(p_options.output_dir)) {}

PlayRun::~PlayRun() {
    for (auto& host : hosts) {
        if (host) {
            host->kill_now();
        }
    }
    bots.clear();
    hosts.clear();
    relay.reset();
    room_server.reset();
}

std::unique_ptr<PlayProcess> PlayRun::start(PlayProcess::Spec p_spec) {
    const std::string name = p_spec.name;
    try {
        return std::make_unique<PlayProcess>(std::move(p_spec));
    } catch (const std::exception& error) {
        throw PlayFailure("run", "start " + name, error.what());
    }
}

void PlayRun::run_tool(const std::string& p_name, std::vector<std::string> p_args) {
    p_args.insert(p_args.begin(), find_program(p_name));
    auto tool = start({p_name, std::move(p_args), {}, output_dir / (p_name + ".log"), false});
    const int code = tool->wait_exit(std::chrono::seconds(120));
    if (code != 0) {
        throw PlayFailure("run", "phrase", p_name + " exited with " + std::to_string(code) + ":\n" + tool->log_tail(10));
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
    // SDL's disk driver reads raw samples in the device's format: 48 kHz mono signed 16-bit.
    run_tool("sox", {wav.string(), "-r", "48000", "-c", "1", "-b", "16", "-e", "signed-integer", "-L", "-t", "raw",
                     phrase.string()});
}

void PlayRun::start_room_server() {
    certificate = output_dir / "room-server.pem";
    room_server = start({"room-server",
                         {options.sync_server_binary, "--address", "127.0.0.1", "--port", "0", "--cert-out",
                          certificate.string(), "--room-size", std::to_string(std::max(options.players, 4))},
                         {},
                         output_dir / "room-server.log",
                         false});
    const auto line = room_server->next_line("listening on ", seconds(60));
    const size_t colon = line ? line->rfind(':') : std::string::npos;
    if (colon == std::string::npos) {
        throw PlayFailure("run", "room server", "the room server did not start:\n" + room_server->log_tail(20));
    }
    room_server_port = static_cast<uint16_t>(std::stoi(line->substr(colon + 1)));
    std::printf("[run] room server on 127.0.0.1:%u\n", room_server_port);
    std::fflush(stdout);
}

void PlayRun::start_relay() {
    relay_password = random_text(24);
    const std::string program = find_program("turnserver");
    for (int attempt = 0; attempt < 5 && !relay; ++attempt) {
        relay_port = free_udp_port();
        const fs::path folder = output_dir / "relay";
        std::error_code error;
        fs::create_directories(folder, error);
        auto process = start({"relay",
                              {program,
                               "-n",
                               "--listening-ip=127.0.0.1",
                               "--relay-ip=127.0.0.1",
                               "--listening-port=" + std::to_string(relay_port),
                               "--lt-cred-mech",
                               "--user=" + relay_user + ":" + relay_password,
                               "--realm=brondavel.play",
                               "--allow-loopback-peers",
                               "--no-tcp",
                               "--no-tls",
                               "--no-dtls",
                               "--no-tcp-relay",
                               "--no-cli",
                               "--no-rfc5780",
                               "--userdb=" + (folder / "turndb").string(),
                               "--pidfile=" + (folder / "turnserver.pid").string(),
                               "--log-file=stdout",
                               "--simple-log"},
                              {},
                              output_dir / "relay.log",
                              false});
        // Up when it answers a STUN request; a relay that exits (the port
        // was taken meanwhile) is tried again on another port.
        const auto deadline = std::chrono::steady_clock::now() + seconds(20);
        while (std::chrono::steady_clock::now() < deadline && !process->output_ended()) {
            if (stun_answers(relay_port, 200)) {
                relay = std::move(process);
                break;
            }
        }
        if (process) {
            process->kill_now();
            process->wait_exit(seconds(10));
        }
    }
    if (!relay) {
        throw PlayFailure("run", "relay", "coturn did not start (see " + (output_dir / "relay.log").string() + ")");
    }
    std::printf("[run] TURN relay on 127.0.0.1:%u\n", relay_port);
    std::fflush(stdout);
}

PlayerBot& PlayRun::start_player(int p_index) {
    const fs::path folder = player_folder(p_index);
    // The game reads the room server's address from its debug property file.
    const fs::path debug_file = folder / "brondavel.info";
    {
        std::ofstream info(debug_file);
        info << "enabled true\n"
             << "game\n{\n"
             << "    sync_server\n    {\n"
             << "        host " << room_server_host << "\n"
             << "        port " << room_server_port << "\n"
             << "    }\n"
             << "}\n";
        if (!info) {
            throw PlayFailure("run", "start player" + std::to_string(p_index + 1), "cannot write " + debug_file.string());
        }
    }
    std::vector<std::string> args = {options.host_binary,
                                     "--path",
                                     options.project_dir,
                                     "--library-root",
                                     options.library_root,
                                     "--user-dir",
                                     (folder / "user").string(),
                                     "--drive"};
    if (static_cast<size_t>(p_index) < options.fixed_fps.size()) {
        args.push_back("--fixed-fps");
        args.push_back(std::to_string(options.fixed_fps[static_cast<size_t>(p_index)]));
    }
    // The first player's microphone is the spoken phrase; the others' are silent.
    const fs::path microphone = p_index == 0 ? phrase : folder / "microphone.raw";
    std::vector<std::string> env = {"BRONDAVEL_DEBUG_FILE=" + debug_file.string(),
                                    "SSL_CERT_FILE=" + certificate.string(),
                                    "SDL_AUDIODRIVER=disk",
                                    "SDL_DISKAUDIOFILEIN=" + microphone.string(),
                                    "SDL_DISKAUDIOFILE=" + speaker_file(p_index).string()};
    const std::string name = "player" + std::to_string(p_index + 1);
    hosts.push_back(start({name, std::move(args), std::move(env), folder / "game.log", true}));
    killed.push_back(false);
    bots.push_back(std::make_unique<PlayerBot>(p_index, *hosts.back(), folder));
    std::printf("[run] %s started (pid %d, log %s)\n", name.c_str(), static_cast<int>(hosts.back()->pid()),
                (folder / "game.log").c_str());
    std::fflush(stdout);
    return *bots.back();
}

void PlayRun::kill_room_server() {
    if (room_server) {
        std::printf("[run] killing the room server\n");
        std::fflush(stdout);
        room_server_killed = true;
        room_server->kill_now();
        room_server->wait_exit(seconds(30));
    }
}

void PlayRun::kill_player(int p_index) {
    auto& host = hosts.at(static_cast<size_t>(p_index));
    std::printf("[run] killing %s\n", host->name().c_str());
    std::fflush(stdout);
    killed[static_cast<size_t>(p_index)] = true;
    host->kill_now();
    host->wait_exit(seconds(30));
}

std::vector<std::string> PlayRun::stop_all(bool p_graceful) {
    std::vector<std::string> problems;
    for (size_t i = 0; i < hosts.size(); ++i) {
        hosts[i]->close_input();
        if (!p_graceful && !hosts[i]->has_exited()) {
            hosts[i]->kill_now();
            killed[i] = true;
        }
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        const int code = hosts[i]->wait_exit(seconds(60));
        if (code != 0 && !killed[i]) {
            problems.push_back(hosts[i]->name() + " exited with " + std::to_string(code));
        }
    }
    if (relay) {
        relay->terminate();
        relay->wait_exit(seconds(30));
    }
    if (room_server && !room_server_killed) {
        room_server->terminate();
        const int code = room_server->wait_exit(seconds(30));
        if (code != 0) {
            problems.push_back("the room server exited with " + std::to_string(code));
        }
    }
    for (const std::string& child : child_processes()) {
        problems.push_back("a child process is left: " + child);
    }
    return problems;
}
