#include "drive/host_process.hpp"

#include <fstream>
#include <stdexcept>

namespace brondavel_drive {

namespace {

constexpr const char* REPLY_PREFIX = "drive ";
constexpr const char* OK = "drive ok";
constexpr const char* ERROR = "drive error";

bool is_reply(const std::string& p_line) { return p_line.rfind(REPLY_PREFIX, 0) == 0; }

// A value of the INFO format, quoted, so spaces and braces stay text.
std::string info_value(const std::string& p_text) {
    std::string quoted = "\"";
    for (char c : p_text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        if (c == '\n' || c == '\r') {
            throw std::invalid_argument("a line break in a property value");
        }
        quoted += c;
    }
    return quoted + "\"";
}

ChildLaunch launch_of(const HostLaunch& p_launch) {
    std::error_code ec;
    std::filesystem::create_directories(p_launch.user_dir, ec);
    ChildLaunch launch;
    launch.program = p_launch.program;
    launch.args = {"--path", p_launch.project.string(), "--user-dir", p_launch.user_dir.string(), "--drive"};
    launch.args.insert(launch.args.end(), p_launch.args.begin(), p_launch.args.end());
    launch.environment = p_launch.environment;
    if (p_launch.sync_server) {
        launch.environment.push_back(
            "BRONDAVEL_DEBUG_FILE=" +
            std::filesystem::absolute(write_sync_server_config(p_launch.user_dir, *p_launch.sync_server)).string());
        if (!p_launch.sync_server->certificate.empty()) {
            launch.environment.push_back("SSL_CERT_FILE=" +
                                         std::filesystem::absolute(p_launch.sync_server->certificate).string());
        }
    }
    return launch;
}

} // namespace

std::filesystem::path write_sync_server_config(const std::filesystem::path& p_user_dir,
                                               const SyncServerTarget& p_target) {
    std::filesystem::create_directories(p_user_dir);
    const std::filesystem::path path = p_user_dir / "brondavel.info";
    std::ofstream file(path, std::ios::trunc);
    file << "enabled true\n"
         << "game\n{\n"
         << "    sync_server\n    {\n"
         << "        host " << info_value(p_target.host) << "\n"
         << "        port " << info_value(std::to_string(p_target.port)) << "\n"
         << "    }\n";
    if (!p_target.game_version.empty()) {
        file << "    version " << info_value(p_target.game_version) << "\n";
    }
    file << "}\n";
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

HostProcess::HostProcess(const HostLaunch& p_launch) : process(launch_of(p_launch)) {}

HostProcess::Reply HostProcess::send(const std::string& p_command, std::chrono::milliseconds p_ceiling) {
    if (p_command.find('\n') != std::string::npos) {
        return {false, "a command is one line", ""};
    }
    const size_t wanted = ++commands_sent; // this command's reply is the wanted-th reply line
    if (!process.write_line(p_command)) {
        return {false, "the host's input is closed", ""};
    }
    std::string found;
    const bool replied = process.wait_output(
        [&](const std::vector<std::string>& p_lines) {
            size_t count = 0;
            for (const std::string& line : p_lines) {
                if (is_reply(line) && ++count == wanted) {
                    found = line;
                    return true;
                }
            }
            return false;
        },
        p_ceiling);
    if (!replied) {
        return {false,
                process.has_exited() || process.wait_exit(std::chrono::milliseconds(0)) >= 0
                    ? "the host ended before answering '" + p_command + "'"
                    : "no reply to '" + p_command + "' within " + std::to_string(p_ceiling.count()) + " ms",
                ""};
    }
    Reply reply;
    reply.line = found;
    if (found.rfind(OK, 0) == 0) {
        reply.ok = true;
        reply.value = found.size() > 9 ? found.substr(9) : std::string();
    } else if (found.rfind(ERROR, 0) == 0) {
        reply.value = found.size() > 12 ? found.substr(12) : std::string();
    } else {
        reply.value = found;
    }
    return reply;
}

int HostProcess::quit(int p_code, std::chrono::milliseconds p_ceiling) {
    send("quit " + std::to_string(p_code), p_ceiling);
    return process.wait_exit(p_ceiling);
}

int HostProcess::end_input(std::chrono::milliseconds p_ceiling) {
    process.close_input();
    return process.wait_exit(p_ceiling);
}

} // namespace brondavel_drive
