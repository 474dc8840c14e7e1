#pragma once

#include <memory>
#include <optional>
#include <string>

// Operating-system services: the socket library's start and stop, and the
// name of the user the process runs as.
class OsAPI {
public:
    virtual ~OsAPI() = 0;

    virtual void initialise_sockets() = 0;
    virtual void deinitialise_sockets() = 0;
    // The user's name in UTF-8; empty when the system gives none.
    virtual std::optional<std::string> get_user_name() const = 0;
};

inline OsAPI::~OsAPI() = default;

class OsAPIFactory {
public:
    OsAPIFactory() = delete;

    // The implementation for this platform, owned by the caller.
    static std::unique_ptr<OsAPI> get_os_api();
};
