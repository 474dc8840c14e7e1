#include "multiplayer/juice/ice_session_description.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const IceSessionDescription SAMPLE{
    "Ab3d",
    "0123456789abcdefghij+/",
    {
        {"1", 1, 2015364095, "192.168.1.20", 50215, IceCandidateType::HOST},
        {"2", 1, 1677724415, "203.0.113.9", 61000, IceCandidateType::SERVER_REFLEXIVE},
        {"3", 1, 505414655, "2001:db8::7", 40439, IceCandidateType::RELAYED},
    },
    true,
};

TEST(IceSessionDescription, WritesLibjuiceLinesWithCrlf) {
    EXPECT_EQ(format_ice_description(SAMPLE),
              "a=ice-ufrag:Ab3d\r\n"
              "a=ice-pwd:0123456789abcdefghij+/\r\n"
              "a=candidate:1 1 UDP 2015364095 192.168.1.20 50215 typ host\r\n"
              "a=candidate:2 1 UDP 1677724415 203.0.113.9 61000 typ srflx\r\n"
              "a=candidate:3 1 UDP 505414655 2001:db8::7 40439 typ relay\r\n"
              "a=end-of-candidates\r\n"
              "a=ice-options:ice2\r\n");
}

TEST(IceSessionDescription, ReadsWhatItWritesWithEitherLineEnd) {
    const std::string crlf = format_ice_description(SAMPLE);
    std::string lf;
    for (char c : crlf) {
        if (c != '\r') {
            lf.push_back(c);
        }
    }
    for (const auto& text : {crlf, lf}) {
        const auto parsed = parse_ice_description(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, SAMPLE);
    }
}

TEST(IceSessionDescription, SkipsUnknownLinesAndCandidatesItCannotUse) {
    const std::string text =
        "v=0\r\n"
        "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
        "a=ice-options:ice2,trickle\r\n"
        "a=ice-ufrag:abcd\r\n"
        "a=ice-pwd:0123456789abcdefghijkl\r\n"
        "a=candidate:1 1 UDP 2122317823 192.168.1.2 5000 typ host\r\n"
        "a=candidate:2 1 TCP 1678769919 192.168.1.2 9 typ host tcptype active\r\n"
        "a=candidate:3 2 UDP 2122317822 192.168.1.2 5001 typ host\r\n"
        "a=candidate:4 1 UDP 1845501695 192.168.1.2 5002 typ prflx\r\n"
        "a=candidate:5 1 UDP 2122317823 3c8f.local 5003 typ host\r\n"
        "a=candidate:6 1 udp 1686052607 203.0.113.9 5004 typ srflx raddr 192.168.1.2 rport 5000\r\n"
        "a=candidate:7 1 UDP 2122317823 192.168.1.2 0 typ host\r\n"
        "a=fingerprint:sha-256 AB\r\n";
    const auto parsed = parse_ice_description(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->ice_ufrag, "abcd");
    EXPECT_EQ(parsed->ice_pwd, "0123456789abcdefghijkl");
    EXPECT_FALSE(parsed->end_of_candidates);
    ASSERT_EQ(parsed->candidates.size(), 2u);
    EXPECT_EQ(parsed->candidates[0].foundation, "1");
    EXPECT_EQ(parsed->candidates[1],
              (IceCandidate{"6", 1, 1686052607, "203.0.113.9", 5004, IceCandidateType::SERVER_REFLEXIVE}));
}

TEST(IceSessionDescription, KeepsAtMostTheCandidateLimit) {
    std::string text = "a=ice-ufrag:abcd\na=ice-pwd:0123456789abcdefghijkl\n";
    for (size_t i = 0; i < ICE_MAX_REMOTE_CANDIDATES + 5; ++i) {
        text += "a=candidate:" + std::to_string(i) + " 1 UDP 1 10.0.0.1 " + std::to_string(1000 + i) + " typ host\n";
    }
    const auto parsed = parse_ice_description(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->candidates.size(), ICE_MAX_REMOTE_CANDIDATES);
}

struct RefusedCase {
    const char* name;
    std::string text;
};

void PrintTo(const RefusedCase& refused, std::ostream* out) { *out << refused.name; }

class RefusedDescription : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDescription, IsRefusedWithAReason) {
    std::string reason;
    EXPECT_FALSE(parse_ice_description(GetParam().text, &reason).has_value());
    EXPECT_FALSE(reason.empty());
}

const std::string CREDENTIALS = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDescription,
    testing::Values(
        RefusedCase{"Empty", ""},
        RefusedCase{"NoUfrag", "a=ice-pwd:0123456789abcdefghijkl\r\na=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n"},
        RefusedCase{"NoPwd", "a=ice-ufrag:abcd\r\na=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n"},
        RefusedCase{"EmptyUfrag", "a=ice-ufrag:\r\na=ice-pwd:0123456789abcdefghijkl\r\n"},
        RefusedCase{"OverLongPwd", "a=ice-ufrag:abcd\r\na=ice-pwd:" + std::string(257, 'p') + "\r\n"},
        RefusedCase{"TooFewFields", CREDENTIALS + "a=candidate:1 1 UDP 1 10.0.0.1 5000 typ\r\n"},
        RefusedCase{"NoTypKeyword", CREDENTIALS + "a=candidate:1 1 UDP 1 10.0.0.1 5000 type host\r\n"},
        RefusedCase{"TextPriority", CREDENTIALS + "a=candidate:1 1 UDP high 10.0.0.1 5000 typ host\r\n"},
        RefusedCase{"NegativeComponent", CREDENTIALS + "a=candidate:1 -1 UDP 1 10.0.0.1 5000 typ host\r\n"},
        RefusedCase{"PortOutOfRange", CREDENTIALS + "a=candidate:1 1 UDP 1 10.0.0.1 70000 typ host\r\n"},
        RefusedCase{"PriorityOutOfRange", CREDENTIALS + "a=candidate:1 1 UDP 4294967296 10.0.0.1 5000 typ host\r\n"},
        RefusedCase{"OverLongFoundation",
                    CREDENTIALS + "a=candidate:" + std::string(33, 'f') + " 1 UDP 1 10.0.0.1 5000 typ host\r\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(IceSessionDescription, RedactionHidesOnlyThePassword) {
    const std::string text = format_ice_description(SAMPLE);
    const std::string redacted = redact_ice_description(text);
    EXPECT_EQ(redacted.find(SAMPLE.ice_pwd), std::string::npos);
    EXPECT_NE(redacted.find("a=ice-pwd:[redacted]\r\na=candidate:1 "), std::string::npos);
    EXPECT_NE(redacted.find("a=ice-ufrag:Ab3d\r\n"), std::string::npos);
    EXPECT_EQ(redacted.size() - std::string("[redacted]").size(), text.size() - SAMPLE.ice_pwd.size());
    // Texts that are not descriptions are cut at any "ice-pwd:" as well.
    EXPECT_EQ(redact_ice_description("x ice-pwd:secret y\nnext"), "x ice-pwd:[redacted]\nnext");
    EXPECT_EQ(redact_ice_description("no password here"), "no password here");
}

} // namespace
