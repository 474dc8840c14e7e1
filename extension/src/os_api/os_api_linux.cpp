#include "os_api_linux.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

void LinuxOsAPI::initialise_sockets() {}

void LinuxOsAPI::deinitialise_sockets() {}

std::optional<std::string> LinuxOsAPI::get_user_name() const {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr || found->pw_name == nullptr || found->pw_name[0] == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

std::unique_ptr<OsAPI> OsAPIFactory::get_os_api() { return std::make_unique<LinuxOsAPI>(); }
