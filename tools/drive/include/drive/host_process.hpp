#pragma once

#include "drive/child_process.hpp"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brondavel_drive {

// Where a host's game finds its sync server. The game reads the server's host
// and port from its debug property file (INFO format: `enabled`,
// `game.sync_server.host`, `game.sync_server.port`, `game.version`), which
// BRONDAVEL_DEBUG_FILE names for one process, and trusts the certificates of
// the file that SSL_CERT_FILE names (OpenSSL's default verify paths). So
// HostProcess writes the property file into the host's user folder,
// <user-dir>/brondavel.info, and starts the host with both variables set.
struct SyncServerTarget {
    std::string host = "localhost"; // the name the server's certificate holds
    uint16_t port = 0;
    std::filesystem::path certificate; // PEM file the client trusts (a room server's --cert-out)
    std::string game_version;          // game.version when not empty
};

struct HostLaunch {
    std::filesystem::path program;  // the brondavel-headless host
    std::filesystem::path project;  // --path: the project folder
    std::filesystem::path user_dir; // --user-dir (made when missing)
    // More host options, e.g. {"--fixed-fps", "60", "--resolution", "800x450"}.
    std::vector<std::string> args;
    // NAME=VALUE entries for the host's environment.
    std::vector<std::string> environment;
    std::optional<SyncServerTarget> sync_server;
};

// Writes the property file that points a game at p_target,
// <p_user_dir>/brondavel.info, and returns its path (see SyncServerTarget).
std::filesystem::path write_sync_server_config(const std::filesystem::path& p_user_dir,
                                               const SyncServerTarget& p_target);

// One host program run with --drive: commands go to it one at a time and each
// gets its reply line. Its process group is killed when the object goes, so a
// failing test leaves no host behind. Thread-safe as ChildProcess is; send()
// is meant for one thread at a time.
class HostProcess {
public:
    struct Reply {
        bool ok = false;
        std::string value; // what follows "drive ok " or "drive error "
        std::string line;  // the whole reply line ("" when none came)
    };

    // Throws std::runtime_error when the host cannot be started.
    explicit HostProcess(const HostLaunch& p_launch);

    // Sends one command and waits up to p_ceiling for its reply. Without a reply
    // (ceiling, or the host ended) the Reply is not ok and says why; a reply that
    // comes later is skipped, so the next command still gets its own.
    Reply send(const std::string& p_command, std::chrono::milliseconds p_ceiling = std::chrono::seconds(60));
    // "quit CODE", then waits for the exit: the exit code (-1 when the host has
    // not ended within p_ceiling).
    int quit(int p_code = 0, std::chrono::milliseconds p_ceiling = std::chrono::seconds(30));
    // Closes the host's standard input (its end of input: it quits with 0) and
    // waits for the exit as quit() does.
    int end_input(std::chrono::milliseconds p_ceiling = std::chrono::seconds(30));

    // Everything the host printed (both streams), reply lines included.
    std::string log() const { return process.log(); }
    pid_t pid() const { return process.pid(); }
    ChildProcess& child() { return process; }

private:
    ChildProcess process;
    size_t commands_sent = 0;
};

} // namespace brondavel_drive
