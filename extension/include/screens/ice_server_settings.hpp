#pragma once

#include "multiplayer/juice/ice_manager.hpp"

#include <cstdint>
#include <string>

class Settings;

// Where the lobby's ICE agents find their STUN server and TURN relay: section
// "ice" of the settings file (keys "stun_host", "stun_port", "turn_host",
// "turn_port", "turn_username", "turn_password"), each falling back to the
// build's value (cmake/BrondavelConfig.cmake), and the bool "relay_only"
// (default false: the agents gather host, server-reflexive and relayed
// candidates; true: relayed ones only, so every link goes through the relay).
// The relay password is a credential: it is never logged. Main thread only
// (it reads the settings).
struct IceServerSettings {
    static constexpr const char* SECTION = "ice";

    std::string stun_host;
    uint16_t stun_port = 0;
    std::string turn_host;
    uint16_t turn_port = 0;
    std::string turn_username;
    std::string turn_password;
    bool relay_only = false;

    // The build's values.
    static IceServerSettings defaults();
    // The settings' values over the build's; null settings give the build's.
    // A port outside 1 to 65535 keeps the build's port, with a warning; so does
    // a "relay_only" that is no bool keep false.
    static IceServerSettings from(const Settings* settings);

    // The options of one stream to `player_id` under `stream_id`.
    ICEOptions options_for(int64_t stream_id, int64_t player_id, int64_t local_player_id) const;
};
