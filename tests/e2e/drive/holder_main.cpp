// A driver that starts a host and then does nothing: the tests kill it to see
// that its host does not outlive it. Arguments: HOST_PROGRAM PROJECT USER_DIR.
// Prints "host PID" once the host runs, then waits for its own input to end.
#include "drive/host_process.hpp"

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST_PROGRAM PROJECT USER_DIR\n", argv[0]);
        return 2;
    }
    brondavel_drive::HostLaunch launch;
    launch.program = argv[1];
    launch.project = argv[2];
    launch.user_dir = argv[3];
    brondavel_drive::HostProcess host(launch);
    if (!host.send("frames 1").ok) {
        std::fprintf(stderr, "the host did not answer:\n%s", host.log().c_str());
        return 1;
    }
    std::printf("host %d\n", static_cast<int>(host.pid()));
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
    return 0;
}
