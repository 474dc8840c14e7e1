#pragma once

#include <cstdint>

namespace brondavel_test {

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t free_udp_port();
// A TCP port on 127.0.0.1 that was free a moment ago: nothing listens on it.
uint16_t free_tcp_port();

} // namespace brondavel_test
