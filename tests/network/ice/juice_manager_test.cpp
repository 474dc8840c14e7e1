#include "ice_test_peer.hpp"

#include "brondavel_test/log_capture.hpp"
#include "brondavel_test/ports.hpp"
#include "brondavel_test/turn_server.hpp"
#include "drive/stun_probe.hpp"
#include "multiplayer/juice/ice_session_description.hpp"
#include "multiplayer/juice/nice_agent.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nice/agent.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace {

using namespace ice_test;

// What "returns at once" means for a call on the main thread: well under what a
// call that waited would take (a held name lookup answers only when released,
// an unanswered relay is retried for seconds), and long enough for a process
// starved of its cores on a busy machine.
constexpr auto PROMPT = 2s;

std::chrono::steady_clock::duration duration_of(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start;
}

// Waits until `done` holds.
bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A resolver that answers nothing until it is released, as a name server
// that does not answer.
class HangingResolver {
public:
    std::optional<std::string> resolve(const std::string& host) {
        std::unique_lock<std::mutex> lock(mutex);
        asked.push_back(host);
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        return std::nullopt;
    }
    bool wait_asked() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, WAIT, [this] { return !asked.empty(); });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> asked;
    bool released = false;
};
using brondavel_test::LogCapture;
using brondavel_test::TurnServer;

constexpr int64_t ALICE = 1001;
constexpr int64_t BOB = 2002;
constexpr int64_t CAROL = 3003;
constexpr int64_t STREAM = 77;

bool send(Peer& peer, const std::string& bytes) {
    return peer.manager.broadcast(
        {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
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

// The link-up line of an agent whose remote player is `player`.
std::vector<std::string> link_lines(const LogCapture& log, int64_t player) {
    std::vector<std::string> lines;
    for (const auto& record : log.matching("ICE link to player " + std::to_string(player) + " is up")) {
        lines.push_back(record.message);
    }
    return lines;
}

std::string link_line_pattern(int64_t player, const std::string& local, const std::string& remote) {
    return "ICE link to player " + std::to_string(player) + " is up: local (" + local + ") candidate, remote (" +
           remote + ") candidate";
}

// Two agents with relayed candidates only link up through coturn: the link
// cannot work unless coturn relays it. On `every_interface` the agents gather
// on the machine's interfaces as the game's do (not on 127.0.0.1), and so
// reach the relay only on the machine's own address.
void check_relayed_link(bool by_settings, bool every_interface) {
    std::string relay_host = "127.0.0.1";
    JuiceAgentSettings settings = loopback_settings(by_settings);
    if (every_interface) {
        const std::optional<std::string> address = brondavel_drive::machine_address();
        ASSERT_TRUE(address.has_value()) << "this machine has no IPv4 interface but the loopback";
        relay_host = *address;
        settings.local_addresses.clear();
    }
    TurnServer relay(relay_host);
    LogCapture log;
    Peer alice(settings);
    Peer bob(settings);
    ICEOptions to_bob = relay_options(STREAM, BOB, relay);
    ICEOptions to_alice = relay_options(STREAM, ALICE, relay);
    to_bob.relay_only = !by_settings;
    to_alice.relay_only = !by_settings;
    ASSERT_TRUE(alice.manager.create_stream(to_bob));
    ASSERT_TRUE(bob.manager.create_stream(to_alice));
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
    alice.manager.wait_until_closed();
    bob.manager.wait_until_closed();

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
    // Both ends of the selected pair are relayed (the peer's, reaching us
    // through the relay before its description, peer-reflexive).
    for (const int64_t player : {ALICE, BOB}) {
        const auto lines = link_lines(log, player);
        ASSERT_EQ(lines.size(), 1u) << player;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(link_line_pattern(player, "relay", "relay|prflx"))))
            << lines[0];
    }
}

TEST(JuiceManager, HostLinkCarriesDatagramsBothWays) {
    LogCapture log;
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    exchange_datagrams(alice, bob);

    // Each agent names the candidate types of its link once: on loopback both
    // ends are host candidates (a peer whose checks arrive before its
    // description is peer-reflexive instead).
    for (const int64_t player : {ALICE, BOB}) {
        const auto lines = link_lines(log, player);
        ASSERT_EQ(lines.size(), 1u) << player;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(link_line_pattern(player, "host", "host|prflx"))))
            << lines[0];
    }

    // Each agent's own description is one record on one line (its line ends
    // escaped), whole, its password redacted.
    const auto described = log.matching("has finished gathering candidates. SDP: ");
    ASSERT_EQ(described.size(), 2u);
    for (const auto& record : described) {
        EXPECT_EQ(record.message.find_first_of("\r\n"), std::string::npos) << record.message;
        EXPECT_NE(record.message.find("a=ice-pwd:[redacted]\\r\\na=candidate:"), std::string::npos) << record.message;
        EXPECT_TRUE(record.message.ends_with("a=end-of-candidates\\r\\na=ice-options:ice2\\r\\n")) << record.message;
    }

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
    // Relay-only asked for by the manager's agent settings, or by each
    // stream's options (as the lobby does from the player's settings).
    struct Case {
        const char* name;
        bool by_settings;
        bool every_interface;
    };
    for (const Case c : {Case{"agent settings", true, false}, Case{"stream options", false, false},
                         Case{"stream options, agents on every interface", false, true}}) {
        SCOPED_TRACE(c.name);
        check_relayed_link(c.by_settings, c.every_interface);
    }
}

TEST(JuiceManager, AgentsAreDestroyedWhenTheRelayIsGone) {
    auto relay = std::make_unique<TurnServer>();
    LogCapture log;
    Peer alice(loopback_settings(true));
    Peer bob(loopback_settings(true));
    ASSERT_TRUE(
        connect_pair(alice, ALICE, bob, BOB, relay_options(STREAM, BOB, *relay), relay_options(STREAM, ALICE, *relay)));
    relay->stop();
    // Each agent tries to release its allocation; the relay never answers.
    // The calls return at once all the same: the agents' threads wait.
    EXPECT_LT(duration_of([&] { alice.manager.stop(); }), PROMPT);
    EXPECT_LT(duration_of([&] { EXPECT_TRUE(bob.manager.disconnect_player(ALICE)); }), PROMPT);
    EXPECT_FALSE(alice.manager.get_stream_id(BOB).has_value());
    EXPECT_FALSE(bob.manager.get_stream_id(ALICE).has_value());
    EXPECT_TRUE(log.contains("All Juice sessions closed"));
    alice.manager.wait_until_closed();
    bob.manager.wait_until_closed();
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
    // ICE-TCP would listen on TCP, UPnP would open sockets of its own. On a loaded machine a short-lived socket of
    // the process may still be open when gathering ends, so the count is taken once it has settled.
    SocketCount after = own_sockets();
    for (int i = 0; i < 500 && after.udp - before.udp != 1u; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = own_sockets();
    }
    EXPECT_EQ(after.udp - before.udp, 1u);
    EXPECT_EQ(after.tcp, before.tcp);
    alice.manager.stop();
    alice.manager.wait_until_closed();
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
    const std::string other_pwd = "a=ice-ufrag:abcd\r\na=ice-pwd:" + pwd + "X\r\n";
    EXPECT_FALSE(alice.manager.connect_ice_player(BOB, other_pwd.c_str()));
    EXPECT_EQ(log.count_containing("Remote SDP set for player 2002. SDP: a=ice-ufrag:abcd"), 2u);
    EXPECT_EQ(log.count_containing("a description with other credentials is already set"), 2u);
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
    const auto relayed = std::count_if(parsed->candidates.begin(), parsed->candidates.end(), [](const auto& candidate) {
        return candidate.type == IceCandidateType::RELAYED;
    });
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

// A second stream for a player (a set-up that names the player twice, or a
// newer ICE request for the same player) replaces the player's agent: one
// agent per player, the newest request's. The old agent reports nothing more
// once the call has returned, and one disconnect frees the player's sockets.
TEST(JuiceManager, ASecondStreamForAPlayerReplacesItsAgent) {
    struct Case {
        const char* name;
        int64_t first_stream;
        int64_t second_stream;
    };
    for (const Case c : {Case{"the same request twice", 10, 10}, Case{"a newer request", 10, 11}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Peer alice;
        const size_t sockets_before = own_sockets().udp;
        ASSERT_TRUE(alice.manager.create_stream(host_options(c.first_stream, BOB)));
        ASSERT_TRUE(alice.manager.create_stream(host_options(c.second_stream, BOB)));
        EXPECT_EQ(alice.manager.get_stream_id(BOB), std::optional<int64_t>(c.second_stream));
        EXPECT_EQ(log.count_containing("Replacing the Juice agent of player 2002"), 1u);

        // One agent is sent to.
        EXPECT_FALSE(send(alice, "hello"));
        EXPECT_EQ(log.count_containing("Failed to send message of length 5 to player 2002"), 1u);
        // The first agent may have finished gathering before it was replaced;
        // the last report is the second agent's.
        ASSERT_TRUE(wait_until([&] { return alice.manager.get_ice_sdp_string(BOB).has_value(); }));

        EXPECT_TRUE(alice.manager.disconnect_player(BOB));
        EXPECT_FALSE(alice.manager.get_stream_id(BOB).has_value());
        EXPECT_FALSE(alice.manager.disconnect_player(BOB));
        // No agent is left behind holding a socket.
        EXPECT_TRUE(wait_until([&] { return own_sockets().udp == sockets_before; }))
            << own_sockets().udp - sockets_before << " sockets left";
        alice.manager.stop();
        alice.manager.wait_until_closed();
        const auto gathering = alice.events.gathering();
        ASSERT_FALSE(gathering.empty());
        EXPECT_LE(gathering.size(), 2u);
        EXPECT_EQ(gathering.back().stream_id, c.second_stream);
    }
}

// A set-up naming hundreds of players (as a faulty or hostile sync server
// might send) gets agents up to the limit and a clear error for each one
// past it, instead of a thread, sockets and GLib descriptors each until the
// process runs out of descriptors. Agents still closing count; once they
// have ended, streams are created again.
TEST(JuiceManager, StreamsPastTheAgentLimitAreRefusedWithAnError) {
    constexpr int64_t PLAYERS = 350;
    LogCapture log;
    Peer alice;
    size_t created = 0;
    for (int64_t player = 1; player <= PLAYERS; ++player) {
        created += alice.manager.create_stream(host_options(STREAM, player)) ? 1 : 0;
    }
    EXPECT_EQ(created, JuiceManager::MAX_AGENTS);
    EXPECT_EQ(log.count_containing("Refused to create Juice agent for communication to player "),
              PLAYERS - JuiceManager::MAX_AGENTS);
    EXPECT_TRUE(log.contains("Refused to create Juice agent for communication to player 350: " +
                             std::to_string(JuiceManager::MAX_AGENTS) + " agents are running or closing"));
    EXPECT_TRUE(alice.manager.get_stream_id(1).has_value());
    EXPECT_FALSE(alice.manager.get_stream_id(PLAYERS).has_value());

    // Once the agents have ended, streams are created again.
    alice.manager.stop();
    alice.manager.wait_until_closed();
    EXPECT_TRUE(alice.manager.create_stream(host_options(STREAM, PLAYERS)));
    ASSERT_TRUE(alice.events.wait_gathered(PLAYERS));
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
    // Once Bob's agents have ended, nothing of them can run any more.
    bob.manager.wait_until_closed();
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

// While Bob's callback holds a datagram of Alice's, Carol's datagrams still
// reach Bob and Bob's own calls on the transport return.
TEST(JuiceManager, OnePlayersSlowMessageCallbackHoldsUpNoOtherPlayer) {
    Peer alice;
    Peer bob;
    Peer carol;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    ASSERT_TRUE(connect_pair(carol, CAROL, bob, BOB, host_options(STREAM + 1, BOB), host_options(STREAM + 1, CAROL)));
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    bob.manager.change_callbacks([&] {
        bob.message = [&](int64_t player, int64_t stream, const std::string_view& bytes) {
            if (player == ALICE) {
                std::unique_lock<std::mutex> lock(mutex);
                holding = true;
                changed.notify_all();
                changed.wait_for(lock, WAIT, [&] { return released; });
                return;
            }
            bob.events.add(MessageEvent{player, stream, std::string(bytes)});
        };
    });
    EXPECT_TRUE(send(alice, "hold"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, WAIT, [&] { return holding; }));
    }
    EXPECT_TRUE(send(carol, "through"));
    EXPECT_TRUE(bob.events.wait_messages(1));
    EXPECT_EQ(bob.manager.get_stream_id(CAROL), STREAM + 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    bob.manager.stop();
    ASSERT_EQ(bob.events.messages().size(), 1u);
    EXPECT_EQ(bob.events.messages()[0].player_id, CAROL);
    EXPECT_EQ(bob.events.messages()[0].bytes, "through");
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

// A name server that never answers holds up neither the stream's creation nor
// its removal, and the agent that waited for it calls nothing back.
TEST(JuiceManager, MainThreadCallsDoNotWaitForAHangingResolver) {
    const std::vector<std::pair<const char*, std::function<void(JuiceManager&)>>> removals = {
        {"disconnect_player", [](JuiceManager& manager) { EXPECT_TRUE(manager.disconnect_player(BOB)); }},
        {"stop", [](JuiceManager& manager) { manager.stop(); }},
    };
    for (const auto& [name, remove] : removals) {
        SCOPED_TRACE(name);
        HangingResolver resolver;
        JuiceAgentSettings settings = loopback_settings();
        settings.resolve_host = [&resolver](const std::string& host) { return resolver.resolve(host); };
        Peer alice(settings);
        ICEOptions options = host_options(STREAM, BOB);
        options.stun_server_host = "stun.unanswered.test";
        options.stun_server_port = 3478;
        options.turn_servers.push_back({"turn.unanswered.test", 3478, "user", "secret-of-relay"});
        EXPECT_LT(duration_of([&] { EXPECT_TRUE(alice.manager.create_stream(options)); }), PROMPT);
        ASSERT_TRUE(resolver.wait_asked());
        EXPECT_LT(duration_of([&] { remove(alice.manager); }), PROMPT);
        resolver.release();
        alice.manager.wait_until_closed();
        EXPECT_EQ(alice.events.count(), 0u);
    }
}

// The relay vanished mid-match: destroying the agent returns at once, the agent
// waits for the relay on its own thread and calls nothing back.
TEST(JuiceManager, DisconnectFromAVanishedRelayReturnsAtOnce) {
    auto relay = std::make_unique<TurnServer>();
    Peer alice(loopback_settings(true));
    Peer bob(loopback_settings(true));
    ASSERT_TRUE(
        connect_pair(alice, ALICE, bob, BOB, relay_options(STREAM, BOB, *relay), relay_options(STREAM, ALICE, *relay)));
    relay->stop();
    const size_t events = alice.events.count();
    EXPECT_LT(duration_of([&] { EXPECT_TRUE(alice.manager.disconnect_player(BOB)); }), PROMPT);
    alice.manager.wait_until_closed();
    EXPECT_EQ(alice.events.count(), events);
}

// What a UDP socket on 127.0.0.1 holds unread when it asks for the agents'
// receive buffer: the size the system granted (net.core.rmem_max caps it,
// 212992 bytes on stock Linux, which reports twice what it grants) and how many
// datagrams of p_size bytes fit in it, counted by sending more than fit and
// reading what stayed.
struct HeldDatagrams {
    int granted_bytes = 0;
    size_t datagrams = 0;
};

HeldDatagrams datagrams_a_socket_holds(size_t p_size) {
    HeldDatagrams held;
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    const int wanted = ice::NiceAgent::SOCKET_BUFFER_BYTES;
    setsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof(wanted));
    socklen_t length = sizeof(held.granted_bytes);
    getsockopt(receiver, SOL_SOCKET, SO_RCVBUF, &held.granted_bytes, &length);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t address_length = sizeof(address);
    if (bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &address_length) == 0) {
        const std::string datagram(p_size, 'x');
        for (int i = 0; i < 20000; ++i) {
            sendto(sender, datagram.data(), datagram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
                   sizeof(address));
        }
        std::string buffer(p_size + 1, '\0');
        while (recv(receiver, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) {
            ++held.datagrams;
        }
    }
    close(sender);
    close(receiver);
    return held;
}

// A burst reaches the other player whole even when its agent's thread does not
// read while the burst arrives (a busy or starved process): the socket buffer
// the agents ask for holds it. Where the system caps that buffer below what the
// agents ask for (net.core.rmem_max), the burst is what the granted buffer
// holds: the test measures it with a plain socket and sends three quarters of
// it (the rest leaves room for the agents' own checks and keepalives), so it
// checks the agents lose nothing that the system let them keep.
TEST(JuiceManager, ABurstOfDatagramsArrivesWhole) {
    constexpr size_t DATAGRAM_BYTES = 200;
    constexpr size_t FULL_BURST = 1000;
    const HeldDatagrams held = datagrams_a_socket_holds(DATAGRAM_BYTES);
    const size_t burst = std::min(FULL_BURST, held.datagrams * 3 / 4);
    const std::string measured = fmt::format(
        "asked for a {}-byte receive buffer, the system granted {} (net.core.rmem_max caps it), which holds {} "
        "datagrams of {} bytes: the burst is {} of them",
        static_cast<int>(ice::NiceAgent::SOCKET_BUFFER_BYTES), held.granted_bytes, held.datagrams, DATAGRAM_BYTES,
        burst);
    std::cout << measured << std::endl;
    RecordProperty("measured", measured);
    ASSERT_GT(burst, 0u) << measured;

    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    const std::string datagram = pattern_bytes(DATAGRAM_BYTES, 1);
    for (size_t i = 0; i < burst; ++i) {
        ASSERT_TRUE(send(alice, datagram));
    }
    ASSERT_TRUE(bob.events.wait_messages(burst)) << bob.events.messages().size() << " of " << burst << "; " << measured;
}

TEST(JuiceManager, GatheringOnEveryAddressLeavesOutLinkLocal) {
    Peer alice(JuiceAgentSettings{});
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    const auto description = alice.manager.get_ice_sdp_string(BOB);
    ASSERT_TRUE(description.has_value());
    for (const auto& line : lines_of(*description)) {
        EXPECT_EQ(line.find(" fe80:"), std::string::npos) << line;
        EXPECT_EQ(line.find(" FE80:"), std::string::npos) << line;
    }
}

std::string without_candidates(const std::string& description) {
    std::string result;
    for (const auto& line : lines_of(description)) {
        if (!line.starts_with("a=candidate:") && !line.starts_with("a=end-of-candidates")) {
            result += line + "\n";
        }
    }
    return result;
}

// A peer that gathers with trickle sends its credentials first and its
// candidates later, in a fuller description.
TEST(JuiceManager, AFullerDescriptionWithTheSameCredentialsAddsItsCandidates) {
    Peer alice;
    Peer bob;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(bob.manager.create_stream(host_options(STREAM, ALICE)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    ASSERT_TRUE(bob.events.wait_gathered(ALICE));
    const std::string alice_description = alice.manager.get_ice_sdp_string(BOB).value_or("");
    const std::string bob_description = bob.manager.get_ice_sdp_string(ALICE).value_or("");
    ASSERT_TRUE(alice.manager.connect_ice_player(BOB, without_candidates(bob_description).c_str()));
    ASSERT_TRUE(alice.manager.connect_ice_player(BOB, bob_description.c_str()));
    ASSERT_TRUE(bob.manager.connect_ice_player(ALICE, alice_description.c_str()));
    ASSERT_TRUE(alice.events.wait_state(BOB, ICEConnectionState::CONNECTED));
    ASSERT_TRUE(bob.events.wait_state(ALICE, ICEConnectionState::CONNECTED));
    exchange_datagrams(alice, bob);
}

// New candidates after the link is up make libnice check new pairs; the link
// stays CONNECTED meanwhile.
TEST(JuiceManager, NewPairsAfterConnectingDoNotReportConnectingAgain) {
    LogCapture log;
    Peer alice;
    Peer bob;
    ASSERT_TRUE(connect_pair(alice, ALICE, bob, BOB, host_options(STREAM, BOB), host_options(STREAM, ALICE)));
    auto fuller = parse_ice_description(bob.manager.get_ice_sdp_string(ALICE).value_or(""));
    ASSERT_TRUE(fuller.has_value());
    fuller->candidates.push_back(
        {"9", 1, 2130706431, "127.0.0.1", brondavel_test::free_udp_port(), IceCandidateType::HOST});
    ASSERT_TRUE(alice.manager.connect_ice_player(BOB, format_ice_description(*fuller).c_str()));
    const auto connecting_again = [&alice] {
        bool connected = false;
        for (const auto& event : alice.events.states()) {
            if (connected && event.state == ICEConnectionState::CONNECTING) {
                return true;
            }
            connected = connected || event.state == ICEConnectionState::CONNECTED;
        }
        return false;
    };
    // libnice checks the new pair: either the state change is kept back, or it
    // comes through.
    ASSERT_TRUE(wait_until(
        [&] { return log.contains("ICE agent for player 2002 checks candidate pairs") || connecting_again(); }));
    EXPECT_FALSE(connecting_again());
    exchange_datagrams(alice, bob);
}

TEST(JuiceManager, RefusesItsOwnDescription) {
    LogCapture log;
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    const auto own = alice.manager.get_ice_sdp_string(BOB);
    ASSERT_TRUE(own.has_value());
    EXPECT_FALSE(alice.manager.connect_ice_player(BOB, own->c_str()));
    EXPECT_TRUE(log.contains("the remote ufrag is this agent's own"));
}

TEST(JuiceManager, AHugeRemoteDescriptionIsLoggedBoundedOnOneLine) {
    LogCapture log;
    Peer alice;
    ASSERT_TRUE(alice.manager.create_stream(host_options(STREAM, BOB)));
    std::string huge = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijkl\r\n";
    while (huge.size() < 1000000) {
        huge += "a=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n\x01\x02\xFE\n";
    }
    EXPECT_TRUE(alice.manager.connect_ice_player(BOB, huge.c_str()));
    const auto records = log.matching("Remote SDP set for player 2002");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LT(records[0].message.size(), 4 * ICE_MAX_LOGGED_DESCRIPTION + 100);
    EXPECT_NE(records[0].message.find(std::to_string(huge.size() - 22 + 10) + " bytes"), std::string::npos);
    for (const char c : records[0].message) {
        ASSERT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);
    }
}

TEST(JuiceManager, UnusableTurnEntriesAreNamedInWarnings) {
    LogCapture log;
    JuiceAgentSettings settings = loopback_settings();
    settings.resolve_host = [](const std::string& host) -> std::optional<std::string> {
        return host == "localhost" ? std::optional<std::string>("127.0.0.1") : std::nullopt;
    };
    Peer alice(settings);
    ICEOptions options = host_options(STREAM, BOB);
    options.turn_servers = {
        {"", 3478, "user", "secret-of-relay"},
        {"localhost", 0, "user", "secret-of-relay"},
        {"nowhere.test", 3478, "user", "secret-of-relay"},
    };
    ASSERT_TRUE(alice.manager.create_stream(options));
    ASSERT_TRUE(alice.events.wait_gathered(BOB));
    const std::vector<std::string> warnings = {
        "TURN relay 1 (:3478) for player 2002 skipped: no host",
        "TURN relay 2 (localhost:0) for player 2002 skipped: port 0",
        "TURN relay 3 (nowhere.test:3478) for player 2002 skipped: the host does not resolve",
    };
    for (const auto& warning : warnings) {
        const auto records = log.matching(warning);
        ASSERT_EQ(records.size(), 1u) << warning;
        EXPECT_EQ(records[0].level, spdlog::level::warn);
    }
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("secret-of-relay"), std::string::npos) << record.message;
    }
}

} // namespace
