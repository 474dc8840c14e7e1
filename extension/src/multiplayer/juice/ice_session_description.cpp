#include "multiplayer/juice/ice_session_description.hpp"

#include "util/loggable_text.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fmt/format.h>
#include <functional>

namespace {

constexpr std::string_view UFRAG_PREFIX = "a=ice-ufrag:";
constexpr std::string_view PWD_PREFIX = "a=ice-pwd:";
constexpr std::string_view CANDIDATE_PREFIX = "a=candidate:";
constexpr std::string_view END_OF_CANDIDATES = "a=end-of-candidates";
constexpr std::string_view ICE_OPTIONS = "a=ice-options:ice2";
constexpr std::string_view REDACTED = "[redacted]";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Splits `text` at whitespace.
std::vector<std::string_view> tokens_of(std::string_view text) {
    std::vector<std::string_view> tokens;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && is_space(text[position])) {
            ++position;
        }
        const size_t start = position;
        while (position < text.size() && !is_space(text[position])) {
            ++position;
        }
        if (position > start) {
            tokens.push_back(text.substr(start, position - start));
        }
    }
    return tokens;
}

template <typename Number>
bool parse_number(std::string_view text, Number& value) {
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(left[i]) != lower(right[i])) {
            return false;
        }
    }
    return true;
}

// A numeric IP address other than IPv6 link-local (fe80::/10), which a peer
// could not reach without knowing the zone.
bool is_usable_address(const std::string& address) {
    std::array<unsigned char, 16> buffer{};
    if (inet_pton(AF_INET, address.c_str(), buffer.data()) == 1) {
        return true;
    }
    return inet_pton(AF_INET6, address.c_str(), buffer.data()) == 1 &&
           !(buffer[0] == 0xFE && (buffer[1] & 0xC0) == 0x80);
}

std::string_view type_name(IceCandidateType type) {
    switch (type) {
    case IceCandidateType::HOST:
        return "host";
    case IceCandidateType::SERVER_REFLEXIVE:
        return "srflx";
    case IceCandidateType::RELAYED:
        return "relay";
    }
    return "host";
}

std::optional<IceCandidateType> type_from_name(std::string_view name) {
    if (name == "host") {
        return IceCandidateType::HOST;
    }
    if (name == "srflx") {
        return IceCandidateType::SERVER_REFLEXIVE;
    }
    if (name == "relay") {
        return IceCandidateType::RELAYED;
    }
    return std::nullopt;
}

// Reads the part of a candidate line after "a=candidate:":
// <foundation> <component> <transport> <priority> <address> <port> typ <type> [...]
// Empty for a line that cannot be read or a candidate that cannot be used.
std::optional<IceCandidate> parse_candidate(std::string_view text) {
    const auto tokens = tokens_of(text);
    if (tokens.size() < 8 || tokens[6] != "typ" || tokens[0].size() > ICE_MAX_FOUNDATION_LENGTH) {
        return std::nullopt;
    }
    IceCandidate candidate;
    uint32_t port = 0;
    if (!parse_number(tokens[1], candidate.component) || !parse_number(tokens[3], candidate.priority) ||
        !parse_number(tokens[5], port) || candidate.priority == 0 || candidate.priority > ICE_MAX_CANDIDATE_PRIORITY ||
        port == 0 || port > 0xFFFF) {
        return std::nullopt;
    }
    candidate.foundation = std::string(tokens[0]);
    candidate.address = std::string(tokens[4]);
    candidate.port = static_cast<uint16_t>(port);
    const auto type = type_from_name(tokens[7]);
    if (!type || candidate.component != 1 || !equals_ignoring_case(tokens[2], "udp") ||
        !is_usable_address(candidate.address)) {
        return std::nullopt;
    }
    candidate.type = *type;
    return candidate;
}

// Keeps the `limit` candidates of highest priority, in their order.
void keep_highest_priorities(std::vector<IceCandidate>& candidates, size_t limit) {
    if (candidates.size() <= limit) {
        return;
    }
    std::vector<uint32_t> priorities;
    for (const auto& candidate : candidates) {
        priorities.push_back(candidate.priority);
    }
    std::nth_element(priorities.begin(), priorities.begin() + static_cast<std::ptrdiff_t>(limit - 1), priorities.end(),
                     std::greater<>());
    const uint32_t lowest_kept = priorities[limit - 1];
    // Every candidate above the lowest kept priority, then those at it, in
    // text order, until the limit.
    size_t above = 0;
    for (const auto& candidate : candidates) {
        above += candidate.priority > lowest_kept ? 1 : 0;
    }
    size_t at_room = limit - above;
    std::vector<IceCandidate> kept;
    for (auto& candidate : candidates) {
        if (candidate.priority > lowest_kept || (candidate.priority == lowest_kept && at_room > 0)) {
            at_room -= candidate.priority == lowest_kept ? 1 : 0;
            kept.push_back(std::move(candidate));
        }
    }
    candidates = std::move(kept);
}

// The first token after an attribute's prefix.
std::string_view attribute_value(std::string_view rest) {
    const auto tokens = tokens_of(rest);
    return tokens.empty() ? std::string_view() : tokens.front();
}

} // namespace

std::string format_ice_candidate(const IceCandidate& candidate) {
    return fmt::format("a=candidate:{} {} UDP {} {} {} typ {}", candidate.foundation, candidate.component,
                       candidate.priority, candidate.address, candidate.port, type_name(candidate.type));
}

std::string format_ice_description(const IceSessionDescription& description) {
    std::string text;
    text.append(UFRAG_PREFIX).append(description.ice_ufrag).append("\r\n");
    text.append(PWD_PREFIX).append(description.ice_pwd).append("\r\n");
    for (const auto& candidate : description.candidates) {
        text.append(format_ice_candidate(candidate)).append("\r\n");
    }
    if (description.end_of_candidates) {
        text.append(END_OF_CANDIDATES).append("\r\n");
    }
    text.append(ICE_OPTIONS).append("\r\n");
    return text;
}

std::optional<IceSessionDescription> parse_ice_description(std::string_view text, std::string* error) {
    const auto refuse = [error](std::string reason) -> std::optional<IceSessionDescription> {
        if (error != nullptr) {
            *error = std::move(reason);
        }
        return std::nullopt;
    };
    IceSessionDescription description;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.starts_with(UFRAG_PREFIX)) {
            description.ice_ufrag = std::string(attribute_value(line.substr(UFRAG_PREFIX.size())));
        } else if (line.starts_with(PWD_PREFIX)) {
            description.ice_pwd = std::string(attribute_value(line.substr(PWD_PREFIX.size())));
        } else if (line.starts_with(CANDIDATE_PREFIX)) {
            if (auto candidate = parse_candidate(line.substr(CANDIDATE_PREFIX.size()))) {
                description.candidates.push_back(std::move(*candidate));
            }
        } else if (line == END_OF_CANDIDATES) {
            description.end_of_candidates = true;
        }
    }
    if (description.ice_ufrag.empty()) {
        return refuse("no ice-ufrag");
    }
    if (description.ice_pwd.empty()) {
        return refuse("no ice-pwd");
    }
    if (description.ice_ufrag.size() > ICE_MAX_CREDENTIAL_LENGTH ||
        description.ice_pwd.size() > ICE_MAX_CREDENTIAL_LENGTH) {
        return refuse("over-long ice-ufrag or ice-pwd");
    }
    keep_highest_priorities(description.candidates, ICE_MAX_REMOTE_CANDIDATES);
    return description;
}

std::string redact_ice_description(std::string_view text) {
    constexpr std::string_view attribute = "ice-pwd:";
    std::string redacted;
    redacted.reserve(text.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        const size_t found = line.find(attribute);
        if (found == std::string_view::npos) {
            redacted.append(line);
            continue;
        }
        const size_t value_start = found + attribute.size();
        size_t value_end = line.size();
        while (value_end > value_start && (line[value_end - 1] == '\n' || line[value_end - 1] == '\r')) {
            --value_end;
        }
        redacted.append(line.substr(0, value_start)).append(REDACTED).append(line.substr(value_end));
    }
    return redacted;
}

std::string loggable_ice_description(std::string_view text) {
    return loggable_text(redact_ice_description(text), ICE_MAX_LOGGED_DESCRIPTION);
}

std::string loggable_own_ice_description(std::string_view text) {
    const std::string redacted = redact_ice_description(text);
    return loggable_text(redacted, redacted.size());
}
