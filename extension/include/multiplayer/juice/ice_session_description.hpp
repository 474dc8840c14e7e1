#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The session description that two ICE agents exchange, in the text form
// that libjuice writes and reads, so that peers of either build understand
// each other:
//
//   a=ice-ufrag:<ufrag>
//   a=ice-pwd:<password>
//   a=candidate:<foundation> 1 UDP <priority> <address> <port> typ host|srflx|relay
//   ...
//   a=end-of-candidates
//   a=ice-options:ice2
//
// each line ended by CRLF. The whole description is exchanged at once.

enum class IceCandidateType {
    HOST,
    SERVER_REFLEXIVE,
    RELAYED,
};

struct IceCandidate {
    std::string foundation;
    uint32_t component = 1;
    uint32_t priority = 0;
    // Numeric IPv4 or IPv6 address.
    std::string address;
    uint16_t port = 0;
    IceCandidateType type = IceCandidateType::HOST;

    bool operator==(const IceCandidate&) const = default;
};

struct IceSessionDescription {
    std::string ice_ufrag;
    std::string ice_pwd;
    std::vector<IceCandidate> candidates;
    bool end_of_candidates = false;

    bool operator==(const IceSessionDescription&) const = default;
};

// Longest foundation a candidate may carry.
inline constexpr size_t ICE_MAX_FOUNDATION_LENGTH = 32;
// Longest ufrag or password a description may carry.
inline constexpr size_t ICE_MAX_CREDENTIAL_LENGTH = 256;
// A remote description keeps at most this many candidates, those of highest
// priority.
inline constexpr size_t ICE_MAX_REMOTE_CANDIDATES = 20;
// Highest candidate priority (RFC 8445: 1 to 2^31 - 1).
inline constexpr uint32_t ICE_MAX_CANDIDATE_PRIORITY = 0x7FFFFFFF;
// Longest part of a description that a log line shows.
inline constexpr size_t ICE_MAX_LOGGED_DESCRIPTION = 4096;

// "a=candidate:..." without the line end.
std::string format_ice_candidate(const IceCandidate& candidate);

// The whole description, CRLF after every line.
std::string format_ice_description(const IceSessionDescription& description);

// Reads a description; lines may end with LF or CRLF and unknown lines are
// skipped. Refused (empty result, reason in `error` when given): a missing or
// over-long ufrag or password. Candidate lines that cannot be read (missing
// fields, a priority outside 1 to ICE_MAX_CANDIDATE_PRIORITY, a port outside 1
// to 65535, an over-long foundation) and candidates that an agent of this game
// cannot use (not UDP, not component 1, a type other than host/srflx/relay, an
// address that is not a numeric IP address, an IPv6 link-local address) are
// skipped. Of more than ICE_MAX_REMOTE_CANDIDATES candidates, those of highest
// priority are kept, in the order of the text.
std::optional<IceSessionDescription> parse_ice_description(std::string_view text, std::string* error = nullptr);

// The text with the value of every "ice-pwd" attribute replaced, for logs.
std::string redact_ice_description(std::string_view text);

// A description for a log line: redacted, then loggable_text
// (util/loggable_text.hpp) with ICE_MAX_LOGGED_DESCRIPTION.
std::string loggable_ice_description(std::string_view text);

// This machine's own description for a log line: redacted and escaped onto one
// line as loggable_text does, but whole (its agent wrote it, and its length
// follows the candidates gathered here).
std::string loggable_own_ice_description(std::string_view text);
