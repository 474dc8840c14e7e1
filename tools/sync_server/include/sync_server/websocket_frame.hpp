#pragma once

#include <cstdint>
#include <string>

namespace sync_server {

// The header of an unmasked, final binary WebSocket frame announcing `size`
// bytes of payload: how a server frames one message.
std::string websocket_frame_header(uint64_t size);

} // namespace sync_server
