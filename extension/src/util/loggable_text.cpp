#include "util/loggable_text.hpp"

#include <fmt/format.h>

std::string loggable_text(std::string_view text, size_t limit) {
    const std::string_view shown = text.substr(0, limit);
    std::string result;
    result.reserve(shown.size() + 32);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            result.append("\\r");
        } else if (c == '\n') {
            result.append("\\n");
        } else if (c == '\\') {
            result.append("\\\\");
        } else if (byte < 0x20 || byte >= 0x7F) {
            result.append(fmt::format("\\x{:02X}", byte));
        } else {
            result.push_back(c);
        }
    }
    if (shown.size() < text.size()) {
        result.append(fmt::format("... ({} bytes)", text.size()));
    }
    return result;
}
