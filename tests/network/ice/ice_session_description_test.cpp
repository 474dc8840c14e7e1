#include "multiplayer/juice/ice_session_description.hpp"
#include "util/loggable_text.hpp"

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
    EXPECT_EQ(format_ice_description(SAMPLE), "a=ice-ufrag:Ab3d\r\n"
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

TEST(IceSessionDescription, KeepsTheCandidatesOfHighestPriorityInTextOrder) {
    std::string text = "a=ice-ufrag:abcd\na=ice-pwd:0123456789abcdefghijkl\n";
    // Priorities rise with the line number, so the first lines are the ones
    // to drop.
    const size_t count = ICE_MAX_REMOTE_CANDIDATES + 5;
    for (size_t i = 0; i < count; ++i) {
        text += "a=candidate:" + std::to_string(i) + " 1 UDP " + std::to_string(1000 + i) + " 10.0.0.1 " +
                std::to_string(1000 + i) + " typ host\n";
    }
    const auto parsed = parse_ice_description(text);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->candidates.size(), ICE_MAX_REMOTE_CANDIDATES);
    for (size_t i = 0; i < ICE_MAX_REMOTE_CANDIDATES; ++i) {
        EXPECT_EQ(parsed->candidates[i].foundation, std::to_string(i + count - ICE_MAX_REMOTE_CANDIDATES));
    }
}

const std::string CREDENTIALS = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n";
const std::string GOOD_CANDIDATE = "a=candidate:9 1 UDP 2015364095 10.0.0.9 5009 typ host\r\n";

struct SkippedCase {
    const char* name;
    std::string line;
};

void PrintTo(const SkippedCase& skipped, std::ostream* out) { *out << skipped.name; }

class SkippedCandidateLine : public testing::TestWithParam<SkippedCase> {};

// One bad line costs its candidate only, wherever it stands.
TEST_P(SkippedCandidateLine, LeavesTheRestOfTheDescription) {
    for (const auto& text :
         {CREDENTIALS + GetParam().line + GOOD_CANDIDATE, CREDENTIALS + GOOD_CANDIDATE + GetParam().line}) {
        std::string reason;
        const auto parsed = parse_ice_description(text, &reason);
        ASSERT_TRUE(parsed.has_value()) << reason;
        ASSERT_EQ(parsed->candidates.size(), 1u);
        EXPECT_EQ(parsed->candidates[0].foundation, "9");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedCandidateLine,
    testing::Values(SkippedCase{"TooFewFields", "a=candidate:1 1 UDP 1 10.0.0.1 5000 typ\r\n"},
                    SkippedCase{"MissingPriority", "a=candidate:1 1 UDP 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"NoTypKeyword", "a=candidate:1 1 UDP 1 10.0.0.1 5000 type host\r\n"},
                    SkippedCase{"TextPriority", "a=candidate:1 1 UDP high 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"NegativeComponent", "a=candidate:1 -1 UDP 1 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"PortOutOfRange", "a=candidate:1 1 UDP 1 10.0.0.1 70000 typ host\r\n"},
                    SkippedCase{"PriorityZero", "a=candidate:1 1 UDP 0 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"PriorityAbove31Bits", "a=candidate:1 1 UDP 2147483648 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"PriorityAbove32Bits", "a=candidate:1 1 UDP 4294967296 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"OverLongFoundation",
                                "a=candidate:" + std::string(33, 'f') + " 1 UDP 1 10.0.0.1 5000 typ host\r\n"},
                    SkippedCase{"Ipv6LinkLocal", "a=candidate:1 1 UDP 2130706431 fe80::1 5000 typ host\r\n"},
                    SkippedCase{"Ipv6LinkLocalWithZone",
                                "a=candidate:1 1 UDP 2130706431 fe80::1%eth0 5000 typ host\r\n"}),
    [](const testing::TestParamInfo<SkippedCase>& info) { return std::string(info.param.name); });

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

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDescription,
    testing::Values(RefusedCase{"Empty", ""},
                    RefusedCase{"NoUfrag",
                                "a=ice-pwd:0123456789abcdefghijkl\r\na=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n"},
                    RefusedCase{"NoPwd", "a=ice-ufrag:abcd\r\na=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n"},
                    RefusedCase{"EmptyUfrag", "a=ice-ufrag:\r\na=ice-pwd:0123456789abcdefghijkl\r\n"},
                    RefusedCase{"OverLongPwd", "a=ice-ufrag:abcd\r\na=ice-pwd:" + std::string(257, 'p') + "\r\n"},
                    RefusedCase{"OverLongUfrag",
                                "a=ice-ufrag:" + std::string(257, 'u') + "\r\na=ice-pwd:0123456789abcdefghijkl\r\n"}),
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

TEST(IceSessionDescription, LoggableTextStaysOnOneBoundedLine) {
    struct Case {
        std::string text;
        size_t limit;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"a=ice-ufrag:abcd\r\n", 100, "a=ice-ufrag:abcd\\r\\n"},
        {std::string("x\0y\x7F\xC3\xA9\\", 7), 100, "x\\x00y\\x7F\\xC3\\xA9\\\\"},
        {std::string(10, 'a'), 4, "aaaa... (10 bytes)"},
    };
    for (const auto& [text, limit, logged] : cases) {
        EXPECT_EQ(loggable_text(text, limit), logged);
    }
}

TEST(IceSessionDescription, AHugeDescriptionLogsAsOneShortLine) {
    std::string text = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n";
    while (text.size() < 1000000) {
        text += "a=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n\x01\xFF";
    }
    const std::string logged = loggable_ice_description(text);
    EXPECT_LT(logged.size(), ICE_MAX_LOGGED_DESCRIPTION * 4 + 64);
    EXPECT_EQ(logged.find('\n'), std::string::npos);
    EXPECT_EQ(logged.find("0123456789abcdefghijkl"), std::string::npos);
    EXPECT_TRUE(logged.ends_with(" bytes)"));
    EXPECT_NE(logged.find(std::to_string(text.size() - 22 + 10)), std::string::npos);
    for (const char c : logged) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    }
}

// This machine's own description was logged with its raw line ends, over
// several lines that do not begin with the log's prefix: it is escaped onto
// one line like outside text, but kept whole however long.
TEST(IceSessionDescription, TheOwnDescriptionLogsWholeOnOneLine) {
    IceSessionDescription own = SAMPLE;
    while (format_ice_description(own).size() < 3 * ICE_MAX_LOGGED_DESCRIPTION) {
        own.candidates.push_back(own.candidates.front());
    }
    const std::string text = format_ice_description(own);
    const std::string logged = loggable_own_ice_description(text);
    EXPECT_EQ(logged.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(logged.find(SAMPLE.ice_pwd), std::string::npos);
    std::string expected = redact_ice_description(text);
    for (size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos; at += 4) {
        expected.replace(at, 2, "\\r\\n");
    }
    EXPECT_EQ(logged, expected);
}

} // namespace
