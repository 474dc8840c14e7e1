#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brondavel_drive {

// The address a local STUN/TURN server listens on so that the game's ICE
// agents reach it: the first IPv4 address of an interface that is up and not
// the loopback. The agents gather on the machine's interfaces only and send
// each request out of its candidate's interface, so a server on 127.0.0.1
// never hears them. Empty when the machine has no such interface.
std::optional<std::string> machine_address();

// A UDP port on `p_host` (an IPv4 address) that is free now.
uint16_t free_udp_port(const std::string& p_host);

// Whether a STUN server answers a binding request on `p_host`:`p_port`
// within `p_wait_ms`.
bool stun_answers(const std::string& p_host, uint16_t p_port, int p_wait_ms);

} // namespace brondavel_drive
