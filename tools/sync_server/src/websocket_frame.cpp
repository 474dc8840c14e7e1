#include "sync_server/websocket_frame.hpp"

namespace sync_server {

std::string websocket_frame_header(uint64_t size) {
    constexpr unsigned char FIN_BINARY = 0x82;
    std::string header(1, static_cast<char>(FIN_BINARY));
    if (size < 126) {
        header += static_cast<char>(size);
        return header;
    }
    const int length_bytes = size <= 0xffff ? 2 : 8;
    header += static_cast<char>(length_bytes == 2 ? 126 : 127);
    for (int i = length_bytes - 1; i >= 0; --i) {
        header += static_cast<char>((size >> (8 * i)) & 0xff);
    }
    return header;
}

} // namespace sync_server
