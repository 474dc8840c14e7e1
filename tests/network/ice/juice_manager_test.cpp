#include "ice_test_peer.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/turn_server.hpp"
#include "multiplayer/juice/ice_session_description.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <nice/agent.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace ice_test;
using brondavel_test::LogCapture;
using brondavel_test::TurnServer;

constexpr int64_t ALICE = 1001;
constexpr int64_t BOB = 2002;
constexpr int64_t CAROL = 3003;
constexpr int64_t STREAM = 77;

bool send(Peer& peer, const std::string& bytes) {
    return peer.manager.broadcast({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
}

ICEOptions relay_options(int64_t stream_id, int64_t player_id, const TurnServer& relay) {
    ICEOptions options = host_options(stream_id, player_id);
    options.turn_servers.push_back({relay.host(), relay.port(), relay.username(), relay.password()});
    return options;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Sends every size both ways and checks that each side received exactly the
// other side's datagrams, in order, under the right player and stream ids.
void exchange_datagrams(Peer& alice, Peer& bob) {
    const std::vector<size_t> sizes = {1, 20, 200, 1200, 2500, 3900};
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_TRUE(send(alice, pattern_bytes(sizes[i], static_cast<int>(i))));
        EXPECT_TRUE(send(bob, pattern_bytes(sizes[i], static_cast<int>(i) + 100)));
    }
    ASSERT_TRUE(bob.events.wait_messages(sizes.size()));
    ASSERT_TRUE(alice.events.wait_messages(sizes.size()));
    const auto at_bob = bob.events.messages();
    const auto at_alice = alice.events.messages();
    ASSERT_EQ(at_bob.size(), sizes.size());
    ASSERT_EQ(at_alice.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(at_bob[i].player_id, ALICE);
        EXPECT_EQ(at_bob[i].stream_id, STREAM);
        EXPECT_EQ(at_bob[i].bytes, pattern_bytes(sizes[i], static_cast<int>(i)));
        EXPECT_EQ(at_alice[i].player_id, BOB);
        EXPECT_EQ(at_alice[i].stream_id, STREAM);
        EXPECT_EQ(at_alice[i].bytes, pattern_bytes(sizes[i], static_cast<int>(i) + 100));
    }
}

TEST(JuiceManager, HostLinkCarriesDatagramsBothWays) {
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    exchange_datagrams(alice, bob);

    // Gathering and connecting are reported as CONNECTING, the nominated pair
    // as CONNECTED, always with the player and stream ids.
    const auto states = alice.events.states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front().state, ICEConnectionState::CONNECTING);
    for (const auto& event : states) {
        EXPECT_EQ(event.player_id, BOB);
        EXPECT_EQ(event.stream_id, STREAM);
    }
    const auto gathering = alice.events.gathering();
    ASSERT_EQ(gathering.size(), 1u);
    EXPECT_EQ(gathering[0].player_id, BOB);
    EXPECT_EQ(gathering[0].stream_id, STREAM);
    EXPECT_TRUE(gathering[0].success);
}

TEST(JuiceManager, RelayedLinkGoesThroughCoturn) {
    TurnServer relay;
    LogCapture log;
    // Relayed candidates only: the link cannot work unless coturn relays it.
    Peer alice(loopback_settings(true));
    Peer bob(loopback_settings(true));
    ASSERT_TRUE(alice.manager.create_stream(relay_options(STREAM, BOB, relay)));
    ASSERT_TRUE(bob.manager.create_stream(relay_options(STREAM, ALICE, relay)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    ASSERT_TRUE(bob.events.wait_gathered(ALICE));
    const auto alice_description = alice.manager.get_ice_sdp_string(BOB);
    const auto bob_description = bob.manager.get_ice_sdp_string(ALICE);
    ASSERT_TRUE(alice_description && bob_description);
    for (const auto& text : {*alice_description, *bob_description}) {
        const auto parsed = parse_ice_description(text);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_FALSE(parsed->candidates.empty()) << text;
        for (const auto& candidate : parsed->candidates) {
            EXPECT_EQ(candidate.type, IceCandidateType::RELAYED) << text;
            EXPECT_EQ(candidate.address, relay.host());
        }
    }
    ASSERT_TRUE(alice.manager.connect_ice_player(BOB, bob_description->c_str()));
    ASSERT_TRUE(bob.manager.connect_ice_player(ALICE, alice_description->c_str()));
    ASSERT_TRUE(alice.events.wait_state(BOB, ICEConnectionState::CONNECTED));
    ASSERT_TRUE(bob.events.wait_state(ALICE, ICEConnectionState::CONNECTED));
    exchange_datagrams(alice, bob);
    alice.manager.stop();
    bob.manager.stop();

    // Neither the relay's password nor an ICE password reaches the log.
    const std::string alice_pwd = parse_ice_description(*alice_description)->ice_pwd;
    const std::string bob_pwd = parse_ice_description(*bob_description)->ice_pwd;
    EXPECT_TRUE(log.contains("has finished gathering candidates. SDP: a=ice-ufrag:"));
    EXPECT_TRUE(log.contains("a=ice-pwd:[redacted]"));
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find(relay.password()), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find(alice_pwd), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find(bob_pwd), std::string::npos) << record.message;
    }
    // The agents released their allocations before they were freed.
    EXPECT_FALSE(log.contains("alive TURN refreshes"));
}

TEST(JuiceManager, AgentsAreDestroyedWhenTheRelayIsGone) {
    auto relay = std::make_unique<TurnServer>();
    LogCapture log;
    Peer alice(loopback_settings(true));
    Peer bob(loopback_settings(true));
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, relay_options(STREAM, BOB, *relay),
                             relay_options(STREAM, ALICE, *relay)));
    relay->stop();
    // Each agent tries to release its allocation; the relay never answers.
    alice.manager.stop();
    EXPECT_TRUE(bob.manager.disconnect_player(ALICE));
    EXPECT_FALSE(alice.manager.get_stream_id(BOB).has_value());
    EXPECT_FALSE(bob.manager.get_stream_id(ALICE).has_value());
    EXPECT_TRUE(log.contains("All Juice sessions closed"));
}

TEST(JuiceManager, DescriptionOfARealAgentHasLibjuiceForm) {
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    const auto description = alice.manager.get_ice_sdp_string(BOB);
    ASSERT_TRUE(description.has_value());

    ASSERT_GE(description->size(), 2u);
    EXPECT_EQ(description->substr(description->size() - 2), "\r\n");
    const auto lines = lines_of(*description);
    ASSERT_GE(lines.size(), 5u);
    for (const auto& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
    }
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("a=ice-ufrag:[A-Za-z0-9+/]{4,256}\r")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("a=ice-pwd:[A-Za-z0-9+/]{22,256}\r")));
    const std::regex candidate("a=candidate:[A-Za-z0-9+/]{1,32} 1 UDP [0-9]+ 127\\.0\\.0\\.1 [0-9]{1,5} typ host\r");
    for (size_t i = 2; i + 2 < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], candidate)) << lines[i];
    }
    EXPECT_EQ(lines[lines.size() - 2], "a=end-of-candidates\r");
    EXPECT_EQ(lines.back(), "a=ice-options:ice2\r");
}

struct SocketCount {
    size_t udp = 0;
    size_t tcp = 0;
};

// The UDP and TCP sockets this process holds.
SocketCount own_sockets() {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with("socket:[")) {
            inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    const auto count_in = [&inodes](const char* table) {
        std::ifstream in(table);
        size_t count = 0;
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 10 && fields >> field; ++i) {
            }
            count += inodes.count(field);
        }
        return count;
    };
    return {count_in("/proc/self/net/udp") + count_in("/proc/self/net/udp6"),
            count_in("/proc/self/net/tcp") + count_in("/proc/self/net/tcp6")};
}

TEST(JuiceManager, AgentUsesOneUdpSocketPerLocalAddressAndNoTcp) {
    Peer alice;
    const SocketCount before = own_sockets();
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    const SocketCount after = own_sockets();
    // ICE-TCP would listen on TCP, UPnP would open sockets of its own.
    EXPECT_EQ(after.udp - before.udp, 1u);
    EXPECT_EQ(after.tcp, before.tcp);
    alice.manager.stop();
    EXPECT_EQ(own_sockets().udp, before.udp);
}

TEST(JuiceManager, RefusesBadDescriptionsAndLogsThemWithoutPassword) {
    LogCapture log;
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    const std::string pwd = "0123456789abcdefghijkl";
    const std::vector<std::string> refused = {
        "",
        "garbage",
        "a=ice-pwd:" + pwd + "\r\na=candidate:1 1 UDP 1 127.0.0.1 5000 typ host\r\n",
        "a=ice-ufrag:abcd\r\na=candidate:1 1 UDP 1 127.0.0.1 5000 typ host\r\n",
        "a=ice-ufrag:abcd\r\na=ice-pwd:" + pwd + "\r\na=candidate:1 1 UDP 127.0.0.1 5000 typ host\r\n",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(alice.manager.connect_ice_player(BOB, text.c_str())) << text;
    }
    EXPECT_FALSE(alice.manager.connect_ice_player(BOB, nullptr));
    EXPECT_EQ(log.count_containing("Failed to set remote SDP for player 2002 (using SDP '"), refused.size() + 1);

    // A valid description is taken, the identical one again, another one not.
    const std::string first = "a=ice-ufrag:abcd\r\na=ice-pwd:" + pwd +
                              "\r\na=candidate:1 1 UDP 2015364095 127.0.0.1 5000 typ host\r\na=end-of-candidates\r\n";
    EXPECT_TRUE(alice.manager.connect_ice_player(BOB, first.c_str()));
    std::string same_with_lf = first;
    std::erase(same_with_lf, '\r');
    EXPECT_TRUE(alice.manager.connect_ice_player(BOB, same_with_lf.c_str()));
    const std::string other = "a=ice-ufrag:wxyz\r\na=ice-pwd:" + pwd + "\r\n";
    EXPECT_FALSE(alice.manager.connect_ice_player(BOB, other.c_str()));
    EXPECT_EQ(log.count_containing("Remote SDP set for player 2002. SDP: a=ice-ufrag:abcd"), 2u);
    EXPECT_TRUE(log.contains("Failed to set remote SDP for player 2002 (using SDP 'a=ice-ufrag:wxyz"));
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find(pwd), std::string::npos) << record.message;
    }
}

TEST(JuiceManager, UnknownPlayerIsReportedAndChangesNothing) {
    LogCapture log;
    Peer alice;
    EXPECT_FALSE(alice.manager.get_ice_sdp_string(BOB).has_value());
    EXPECT_TRUE(log.contains("Failed to get ICE SDP for player 2002 as the player is not found"));
    EXPECT_FALSE(alice.manager.get_stream_id(BOB).has_value());
    EXPECT_FALSE(alice.manager.connect_ice_player(BOB, "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n"));
    EXPECT_TRUE(log.contains("Failed to find player id 2002 when setting the SDP"));
    EXPECT_FALSE(alice.manager.disconnect_player(BOB));
    alice.manager.stop();
    EXPECT_FALSE(log.contains("Closing Juice session..."));
}

TEST(JuiceManager, GatheringFinishesWhenStunAndTurnCannotBeReached) {
    LogCapture log;
    Peer alice;
    ICEOptions options = host_options(STREAM, BOB);
    options.stun_server_host = "127.0.0.1";
    options.stun_server_port = brondavel_test::free_udp_port();
    options.turn_servers.push_back({"localhost", brondavel_test::free_udp_port(), "user", "secret-of-relay"});
    ASSERT_TRUE(alice.manager.create_stream(options));
    // The servers' answers are still awaited.
    EXPECT_FALSE(alice.manager.get_ice_sdp_string(BOB).has_value());
    EXPECT_TRUE(log.contains("ICE candidate gathering is not yet complete for player 2002"));

    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    EXPECT_TRUE(alice.events.gathering().front().success);
    const auto description = alice.manager.get_ice_sdp_string(BOB);
    ASSERT_TRUE(description.has_value());
    const auto parsed = parse_ice_description(*description);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_FALSE(parsed->candidates.empty());
    EXPECT_EQ(parsed->candidates.front().type, IceCandidateType::HOST);
    alice.manager.stop();
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("secret-of-relay"), std::string::npos) << record.message;
    }
}

TEST(JuiceManager, GatheringFinishesWhenStunAndTurnShareAnAddress) {
    TurnServer server;
    Peer alice;
    ICEOptions options = relay_options(STREAM, BOB, server);
    options.stun_server_host = "localhost";
    options.stun_server_port = server.port();
    ASSERT_TRUE(alice.manager.create_stream(options));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    EXPECT_TRUE(alice.events.gathering().front().success);
    const auto parsed = parse_ice_description(alice.manager.get_ice_sdp_string(BOB).value_or(""));
    ASSERT_TRUE(parsed.has_value());
    const auto relayed = std::count_if(parsed->candidates.begin(), parsed->candidates.end(),
                                       [](const auto& candidate) { return candidate.type == IceCandidateType::RELAYED; });
    EXPECT_EQ(relayed, 1);
}

TEST(JuiceManager, BroadcastWithoutAgentsFails) {
    LogCapture log;
    Peer alice;
    EXPECT_FALSE(send(alice, "hello"));
    EXPECT_EQ(log.count_containing("No Juice agents found to broadcast a message of length 5"), 1u);
}

TEST(JuiceManager, BroadcastWhereEveryAgentFailsLogsEachAndFails) {
    LogCapture log;
    Peer alice;
    // Streams without a remote description cannot send yet.
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM + 1, CAROL)));
    EXPECT_FALSE(send(alice, "hello"));
    EXPECT_TRUE(log.contains("Failed to send message of length 5 to player 2002. Error: "));
    EXPECT_TRUE(log.contains("Failed to send message of length 5 to player 3003. Error: "));
    EXPECT_EQ(log.count_containing("No Juice agents found to broadcast a message of length 5"), 1u);
    EXPECT_FALSE(log.contains("to at least one person"));
}

TEST(JuiceManager, BroadcastWhereOneAgentFailsSendsToTheOthersAndFails) {
    LogCapture log;
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM + 1, CAROL)));
    EXPECT_FALSE(send(alice, "hello"));
    ASSERT_TRUE(bob.events.wait_messages(1));
    EXPECT_EQ(bob.events.messages()[0].bytes, "hello");
    EXPECT_TRUE(log.contains("Failed to send message of length 5 to player 3003. Error: "));
    EXPECT_FALSE(log.contains("to player 2002. Error: "));
    EXPECT_EQ(log.count_containing("Failed to broadcast a message of length 5 to at least one person"), 1u);
    EXPECT_FALSE(log.contains("No Juice agents found"));
}

TEST(JuiceManager, FailingAgentIsLoggedAtMostOnceASecond) {
    LogCapture log;
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    constexpr int FRAMES = 200;
    for (int i = 0; i < FRAMES; ++i) {
        EXPECT_FALSE(send(alice, "voice"));
    }
    // Far fewer lines than frames, however slow the machine.
    const auto failures = log.count_containing("Failed to send message of length 5 to player 2002");
    const auto summaries = log.count_containing("No Juice agents found to broadcast a message of length 5");
    EXPECT_GE(failures, 1u);
    EXPECT_LT(failures, FRAMES / 4);
    EXPECT_GE(summaries, 1u);
    EXPECT_LT(summaries, FRAMES / 4);
}

TEST(JuiceManager, TwoStreamsForOnePlayerNeedTwoDisconnects) {
    LogCapture log;
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(10, BOB)));
    ASSERT_TRUE(alice.manager.create_stream(host_options(11, BOB)));
    const auto stream = alice.manager.get_stream_id(BOB);
    ASSERT_TRUE(stream.has_value());
    EXPECT_TRUE(*stream == 10 || *stream == 11);
    EXPECT_FALSE(send(alice, "hello"));
    EXPECT_EQ(log.count_containing("Failed to send message of length 5 to player 2002"), 2u);
    EXPECT_TRUE(alice.manager.disconnect_player(BOB));
    EXPECT_TRUE(alice.manager.get_stream_id(BOB).has_value());
    EXPECT_TRUE(alice.manager.disconnect_player(BOB));
    EXPECT_FALSE(alice.manager.get_stream_id(BOB).has_value());
    EXPECT_FALSE(alice.manager.disconnect_player(BOB));
    EXPECT_EQ(log.count_containing("Destroying Juice agent that handles player id 2002"), 2u);
}

// Alice keeps sending while Bob's side goes away: once the call that removes
// Bob's agent has returned, none of Bob's callbacks runs again.
void expect_silence_after(const std::function<void(Peer&)>& remove) {
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        while (sending) {
            send(alice, "tick");
            std::this_thread::sleep_for(1ms);
        }
    });
    ASSERT_TRUE(bob.events.wait_messages(5));
    std::atomic<bool> removed{false};
    std::atomic<int> late_calls{0};
    bob.manager.change_callbacks([&] {
        bob.message = [&](int64_t, int64_t, const std::string_view&) { late_calls += removed ? 1 : 0; };
        bob.state_changed = [&](int64_t, int64_t, ICEConnectionState) { late_calls += removed ? 1 : 0; };
        bob.gathering_complete = [&](int64_t, int64_t, bool) { late_calls += removed ? 1 : 0; };
    });
    remove(bob);
    removed = true;
    const size_t received = alice.events.messages().size();
    send(bob, "after");
    std::this_thread::sleep_for(200ms);
    sending = false;
    sender.join();
    EXPECT_EQ(late_calls, 0);
    EXPECT_EQ(alice.events.messages().size(), received);
}

TEST(JuiceManager, NoCallbackAfterDisconnectPlayer) {
    expect_silence_after([](Peer& bob) { EXPECT_TRUE(bob.manager.disconnect_player(ALICE)); });
}

TEST(JuiceManager, NoCallbackAfterStopAndStreamsWorkAgain) {
    LogCapture log;
    expect_silence_after([](Peer& bob) { bob.manager.stop(); });
    const auto messages = log.records();
    std::vector<std::string> closing;
    for (const auto& record : messages) {
        if (record.message.find("Closing Juice session...") != std::string::npos ||
            record.message.find("Destroying communication to player") != std::string::npos ||
            record.message.find("All Juice sessions closed") != std::string::npos) {
            closing.push_back(record.message);
        }
    }
    // Bob's stop, then Alice's destructor.
    ASSERT_EQ(closing.size(), 6u);
    EXPECT_EQ(closing[0], "Closing Juice session...");
    EXPECT_EQ(closing[1], "Destroying communication to player 1001");
    EXPECT_EQ(closing[2], "All Juice sessions closed");

    Peer alice;
    Peer bob;
    bob.manager.stop();
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    bob.manager.stop();
    EXPECT_FALSE(bob.manager.get_stream_id(ALICE).has_value());
    EXPECT_FALSE(bob.manager.get_ice_sdp_string(ALICE).has_value());
    Peer carol;
    EXPECT_TRUE(connect_pair(carol, CAROL, bob, BOB, host_options(STREAM + 1, BOB), host_options(STREAM + 1, CAROL)));
}

TEST(JuiceManager, ThrowingMessageCallbackDropsOnlyThatDatagram) {
    LogCapture log;
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    bob.manager.change_callbacks([&] {
        bob.message = [&](int64_t player, int64_t stream, const std::string_view& bytes) {
            if (bytes == "bad") {
                throw std::runtime_error("cannot read it");
            }
            bob.events.add(MessageEvent{player, stream, std::string(bytes)});
        };
    });
    EXPECT_TRUE(send(alice, "bad"));
    EXPECT_TRUE(send(alice, "good"));
    ASSERT_TRUE(bob.events.wait_messages(1));
    EXPECT_EQ(bob.events.messages()[0].bytes, "good");
    bob.manager.stop();
    const auto errors = log.matching("cannot read it");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, spdlog::level::err);
    EXPECT_NE(errors[0].message.find("1001"), std::string::npos);
    EXPECT_NE(errors[0].message.find(" 3 "), std::string::npos);
}

TEST(JuiceManager, EmptyCallbacksAreSkipped) {
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    bob.manager.change_callbacks([&] {
        bob.message = nullptr;
        bob.state_changed = nullptr;
        bob.gathering_complete = nullptr;
    });
    EXPECT_TRUE(send(alice, "nobody listens"));
    EXPECT_TRUE(send(bob, "still works"));
    ASSERT_TRUE(alice.events.wait_messages(1));
}

struct LogRoute {
    const char* domain;
    GLogLevelFlags level;
    const char* text;
    std::optional<spdlog::level::level_enum> logged_at;
};

TEST(JuiceManager, LibniceLogDomainsReachTheLogger) {
    LogCapture log;
    Peer alice; // its constructor sets up the routing
    const std::vector<LogRoute> routes = {
        {"libnice", G_LOG_LEVEL_WARNING, "route warning", spdlog::level::warn},
        {"libnice", G_LOG_LEVEL_MESSAGE, "route message", spdlog::level::info},
        {"libnice", G_LOG_LEVEL_INFO, "route info", spdlog::level::info},
        {"libnice-stun", G_LOG_LEVEL_CRITICAL, "route critical", spdlog::level::err},
        {"libnice-socket", G_LOG_LEVEL_WARNING, "route socket", spdlog::level::warn},
        {"libnice", G_LOG_LEVEL_DEBUG, "route debug", std::nullopt},
        {"libnice-verbose", G_LOG_LEVEL_WARNING, "route verbose", std::nullopt},
    };
    for (const auto& route : routes) {
        g_log(route.domain, route.level, "%s", route.text);
    }
    for (const auto& route : routes) {
        const auto records = log.matching(route.text);
        if (!route.logged_at) {
            EXPECT_TRUE(records.empty()) << route.text;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << route.text;
        EXPECT_EQ(records[0].level, *route.logged_at) << route.text;
        EXPECT_EQ(records[0].message, route.text);
    }
    // A line of libnice itself: a refused call.
    EXPECT_EQ(nice_agent_add_stream(nullptr, 1), 0u);
    const auto refused = log.matching("nice_agent_add_stream");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, spdlog::level::err);
}

} // namespace
