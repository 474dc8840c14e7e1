// Seeds of ice_description: session descriptions written by the game's own
// writer from candidates as an agent gathers them (host, server-reflexive and
// relayed; IPv4 and IPv6), with made-up credentials and documentation or
// private addresses.

#include "seeds.hpp"

#include "multiplayer/juice/ice_session_description.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace fuzz_seeds {

namespace {

// RFC 8445 priorities with the usual type preferences (host 126,
// server-reflexive 100, relayed 0); IPv6 ahead of IPv4 among equals.
IceCandidate candidate(int foundation, IceCandidateType type, std::string address, uint16_t port) {
    uint32_t type_preference = 0;
    switch (type) {
    case IceCandidateType::HOST:
        type_preference = 126;
        break;
    case IceCandidateType::SERVER_REFLEXIVE:
        type_preference = 100;
        break;
    case IceCandidateType::RELAYED:
        type_preference = 0;
        break;
    }
    const bool ipv6 = address.find(':') != std::string::npos;
    const uint32_t local_preference = (ipv6 ? 65535 : 65535 - 256) - static_cast<uint32_t>(foundation);
    IceCandidate result;
    result.foundation = std::to_string(foundation);
    result.priority = (type_preference << 24) | (local_preference << 8) | (256 - result.component);
    result.address = std::move(address);
    result.port = port;
    result.type = type;
    return result;
}

IceSessionDescription credentials(std::string ufrag, std::string pwd) {
    IceSessionDescription description;
    description.ice_ufrag = std::move(ufrag);
    description.ice_pwd = std::move(pwd);
    description.end_of_candidates = true;
    return description;
}

constexpr auto HOST = IceCandidateType::HOST;
constexpr auto SRFLX = IceCandidateType::SERVER_REFLEXIVE;
constexpr auto RELAY = IceCandidateType::RELAYED;

IceSessionDescription ipv4_example() {
    IceSessionDescription description = credentials("Tz4q", "madeUpTestPassword4q0001");
    description.candidates = {candidate(1, HOST, "192.168.1.23", 50012), candidate(2, SRFLX, "203.0.113.7", 61544),
                              candidate(3, RELAY, "198.51.100.20", 49170)};
    return description;
}

std::string check_description(const std::string&, std::string_view text) {
    std::string error;
    const auto parsed = parse_ice_description(text, &error);
    if (!parsed) {
        return "refused: " + error;
    }
    size_t lines = 0;
    for (size_t at = text.find("a=candidate:"); at != std::string_view::npos; at = text.find("a=candidate:", at + 1)) {
        ++lines;
    }
    if (parsed->candidates.size() != std::min(lines, ICE_MAX_REMOTE_CANDIDATES)) {
        return "a candidate line was skipped";
    }
    const auto again = parse_ice_description(format_ice_description(*parsed));
    if (!again || !(*again == *parsed)) {
        return "does not read back unchanged once written";
    }
    return {};
}

} // namespace

std::string ice_description_example() { return format_ice_description(ipv4_example()); }

Target ice_description_seeds() {
    Target target{"ice_description", {}, check_description};
    const auto add = [&target](std::string name, const IceSessionDescription& description) {
        target.seeds.push_back({std::move(name), format_ice_description(description)});
    };
    add("host_srflx_relay_ipv4.txt", ipv4_example());
    {
        IceSessionDescription description = credentials("pX9w", "madeUpTestPassword9w0002");
        description.candidates = {candidate(1, HOST, "2001:db8::23", 50014),
                                  candidate(2, SRFLX, "2001:db8:1::7", 50014),
                                  candidate(3, RELAY, "2001:db8:2::20", 49172)};
        add("host_srflx_relay_ipv6.txt", description);
    }
    {
        IceSessionDescription description = credentials("Lm2k", "madeUpTestPassword2k0003");
        description.candidates = {
            candidate(1, HOST, "2001:db8::23", 50016),    candidate(2, HOST, "192.168.1.23", 50017),
            candidate(3, SRFLX, "2001:db8:1::7", 50016),  candidate(4, SRFLX, "203.0.113.7", 62011),
            candidate(5, RELAY, "2001:db8:2::20", 49174), candidate(6, RELAY, "198.51.100.20", 49176)};
        add("dual_stack_every_type.txt", description);
    }
    {
        IceSessionDescription description = credentials("Qa7r", "madeUpTestPassword7r0004");
        description.candidates = {candidate(1, HOST, "192.168.1.23", 50020), candidate(2, HOST, "10.8.0.4", 50020)};
        add("two_lan_hosts.txt", description);
    }
    {
        // The relay_only setting: relayed candidates alone.
        IceSessionDescription description = credentials("Rr5e", "madeUpTestPassword5e0005");
        description.candidates = {candidate(1, RELAY, "198.51.100.20", 49178)};
        add("relay_only.txt", description);
    }
    {
        IceSessionDescription description = credentials("Gt3h", "madeUpTestPassword3h0006");
        description.candidates = {candidate(1, HOST, "192.168.1.23", 50024), candidate(2, SRFLX, "203.0.113.7", 63120)};
        description.end_of_candidates = false;
        add("gathering_unfinished.txt", description);
    }
    add("no_candidates.txt", credentials("Nc8v", "madeUpTestPassword8v0007"));
    {
        // More candidates than a remote description keeps: a host on many
        // bridges, as on a machine with containers.
        IceSessionDescription description = credentials("Mb6y", "madeUpTestPassword6y0008");
        int foundation = 1;
        for (int bridge = 17; bridge <= 32; ++bridge) {
            description.candidates.push_back(
                candidate(foundation++, HOST, "172." + std::to_string(bridge) + ".0.1", 50030));
        }
        description.candidates.push_back(candidate(foundation++, HOST, "192.168.1.23", 50030));
        description.candidates.push_back(candidate(foundation++, HOST, "fd00::23", 50030));
        description.candidates.push_back(candidate(foundation++, SRFLX, "203.0.113.7", 60001));
        description.candidates.push_back(candidate(foundation++, SRFLX, "2001:db8:1::7", 50030));
        description.candidates.push_back(candidate(foundation++, RELAY, "198.51.100.20", 49180));
        description.candidates.push_back(candidate(foundation++, RELAY, "2001:db8:2::20", 49182));
        add("more_candidates_than_kept.txt", description);
    }
    return target;
}

} // namespace fuzz_seeds
