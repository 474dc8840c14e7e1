#include "drive/room_server_process.hpp"

#include <csignal>
#include <charconv>
#include <stdexcept>

namespace brondavel_drive {

namespace {

constexpr const char* LISTENING = "listening on ";

ChildLaunch launch_of(const RoomServerLaunch& p_launch) {
    ChildLaunch launch;
    launch.program = p_launch.program;
    launch.args = {"--address", "127.0.0.1", "--port", "0", "--cert-out", p_launch.certificate.string()};
    launch.args.insert(launch.args.end(), p_launch.args.begin(), p_launch.args.end());
    return launch;
}

} // namespace

RoomServerProcess::RoomServerProcess(const RoomServerLaunch& p_launch)
    : process(launch_of(p_launch)), certificate_file(p_launch.certificate) {
    std::string line;
    process.wait_output(
        [&](const std::vector<std::string>& p_lines) {
            for (const std::string& candidate : p_lines) {
                if (candidate.rfind(LISTENING, 0) == 0) {
                    line = candidate.substr(std::char_traits<char>::length(LISTENING));
                    return true;
                }
            }
            return false;
        },
        p_launch.ceiling);
    const size_t colon = line.rfind(':');
    unsigned port = 0;
    const char* end = line.data() + line.size();
    if (colon == std::string::npos || std::from_chars(line.data() + colon + 1, end, port).ptr != end || port == 0 ||
        port > 65535) {
        throw std::runtime_error("the room server did not come up:\n" + process.log());
    }
    listen_address = line.substr(0, colon);
    listen_port = static_cast<uint16_t>(port);
}

RoomServerProcess::~RoomServerProcess() {
    process.signal_group(SIGTERM);
    process.wait_exit(std::chrono::seconds(10));
    // ChildProcess kills what is left.
}

} // namespace brondavel_drive
