#include "brondavel_test/turn_server.hpp"

#include <drive/stun_probe.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace brondavel_test {

namespace {

std::string random_password() {
    std::random_device device;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string password = "test-";
    for (int i = 0; i < 24; ++i) {
        password.push_back("0123456789abcdef"[digit(device)]);
    }
    return password;
}

} // namespace

TurnServer::TurnServer(std::string host)
    : dir_("brondavel-turn"), host_(std::move(host)), password_(random_password()) {
    using namespace std::chrono;
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = brondavel_drive::free_udp_port(host_);
        const std::string log_path = (dir_ / "turnserver.log").string();
        std::vector<std::string> arguments = {
            "turnserver",
            "-n",
            "--listening-ip=" + host_,
            "--relay-ip=" + host_,
            "--listening-port=" + std::to_string(port_),
            "--lt-cred-mech",
            "--user=" + username_ + ":" + password_,
            "--realm=brondavel.test",
            "--allow-loopback-peers",
            "--no-tcp",
            "--no-tls",
            "--no-dtls",
            "--no-tcp-relay",
            "--no-cli",
            "--no-rfc5780",
            "--userdb=" + (dir_ / "turndb").string(),
            "--pidfile=" + (dir_ / "turnserver.pid").string(),
            "--log-file=stdout",
            "--simple-log",
        };
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int spawned = posix_spawnp(&pid, "turnserver", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            throw std::runtime_error(std::string("cannot run turnserver: ") + std::strerror(spawned));
        }
        const auto deadline = steady_clock::now() + seconds(10);
        while (steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1; // exited, probably because the port was taken meanwhile
                break;
            }
            if (brondavel_drive::stun_answers(host_, port_, 100)) {
                pid_ = pid;
                break;
            }
        }
        if (pid_ < 0 && pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (pid_ < 0) {
        throw std::runtime_error("turnserver did not start:\n" + log());
    }
}

TurnServer::~TurnServer() { stop(); }

void TurnServer::stop() {
    if (pid_ < 0) {
        return;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

std::string TurnServer::log() const { return read_file(dir_ / "turnserver.log"); }

} // namespace brondavel_test
