#include "os_api_windows.hpp"

// winsock2.h comes before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>
#include <windows.h>
#include <lmcons.h>

#include <spdlog/spdlog.h>

void WindowsOsAPI::initialise_sockets() {
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    if (result != 0) {
        SPDLOG_ERROR("Failed to initialise Winsock! Error: {} ({})", result, WSAGetLastError());
        return;
    }
    SPDLOG_INFO("Successfully initialised Winsock!");
}

void WindowsOsAPI::deinitialise_sockets() { WSACleanup(); }

std::optional<std::string> WindowsOsAPI::get_user_name() const {
    // The longest user name and its terminating NUL. The wide name is read and
    // converted, so names outside the ANSI code page survive.
    wchar_t name[UNLEN + 1];
    DWORD length = UNLEN + 1;
    if (!GetUserNameW(name, &length)) {
        return std::nullopt;
    }
    const int characters = static_cast<int>(length) - 1; // the count included the NUL
    if (characters <= 0) {
        return std::nullopt; // no name, as on Linux
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, characters, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, name, characters, utf8.data(), bytes, nullptr, nullptr) != bytes) {
        return std::nullopt;
    }
    return utf8;
}

std::unique_ptr<OsAPI> OsAPIFactory::get_os_api() { return std::make_unique<WindowsOsAPI>(); }
