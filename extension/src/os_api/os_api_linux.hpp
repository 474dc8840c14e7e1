#pragma once

#include "os_api/os_api.hpp"

// Linux needs no socket library start-up; the user comes from the password
// database.
class LinuxOsAPI final : public OsAPI {
public:
    ~LinuxOsAPI() override = default;

    void initialise_sockets() override;
    void deinitialise_sockets() override;
    // The name of the effective user.
    std::optional<std::string> get_user_name() const override;
};
