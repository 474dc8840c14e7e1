#pragma once

#include "os_api/os_api.hpp"

// Windows Sockets 2.2 and the logged-on user's name.
class WindowsOsAPI final : public OsAPI {
public:
    ~WindowsOsAPI() override = default;

    // Starts Windows Sockets 2.2; logs the outcome.
    void initialise_sockets() override;
    void deinitialise_sockets() override;
    // The name of the user the process runs as, converted to UTF-8.
    std::optional<std::string> get_user_name() const override;
};
