#include "brondavel_test/turn_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace brondavel_test {

namespace {

class Socket {
public:
    Socket() : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        if (fd < 0) {
            throw std::runtime_error("socket() failed");
        }
    }
    ~Socket() { close(fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    const int fd;
};

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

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

bool stun_server_answers(uint16_t port, int timeout_ms) {
    Socket socket;
    // Binding request: type 0x0001, no attributes, the magic cookie, a
    // transaction id.
    std::array<uint8_t, 20> request{0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42};
    for (size_t i = 8; i < request.size(); ++i) {
        request[i] = static_cast<uint8_t>(i * 7);
    }
    const sockaddr_in server = loopback(port);
    if (sendto(socket.fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&server),
               sizeof(server)) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    pollfd waiting{socket.fd, POLLIN, 0};
    if (poll(&waiting, 1, timeout_ms) != 1) {
        return false;
    }
    std::array<uint8_t, 512> response{};
    const ssize_t received = recv(socket.fd, response.data(), response.size(), 0);
    // Binding success response with our transaction id.
    return received >= 20 && response[0] == 0x01 && response[1] == 0x01 &&
           std::memcmp(response.data() + 8, request.data() + 8, 12) == 0;
}

TurnServer::TurnServer() : dir_("brondavel-turn"), password_(random_password()) {
    using namespace std::chrono;
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = free_udp_port();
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
            if (stun_server_answers(port_, 100)) {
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
