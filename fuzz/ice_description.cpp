// Remote ICE session descriptions come from other players through the sync
// server: reading one must never fail in any other way than a refusal, and a
// description that was read is written and read back unchanged.

#include "multiplayer/juice/ice_session_description.hpp"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parse_ice_description(text);
    const std::string redacted = redact_ice_description(text);
    if (redacted.find("ice-pwd:") != std::string::npos && redacted.find("ice-pwd:[redacted]") == std::string::npos) {
        std::abort();
    }
    if (parsed) {
        const auto again = parse_ice_description(format_ice_description(*parsed));
        if (!again || !(*again == *parsed)) {
            std::abort();
        }
    }
    return 0;
}
