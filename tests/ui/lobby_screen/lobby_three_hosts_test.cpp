// Three host processes in the lobby, driven as users would: the room server
// on 127.0.0.1 and a coturn STUN/TURN server on the machine's address (the
// game's ICE agents send from the machine's interfaces only); the first player
// creates a room, the two others join by its key, the ICE links come up between
// all three (over any candidates, or through the relay alone with the player's
// "relay_only" setting), everyone gets ready, the chat reaches everyone, the
// owner sets the difficulty, kicks the third player, who joins again, leaves and
// joins again, and the owner starts: every process moves to the game screen with
// its spawn index.
#include "drive/host_process.hpp"
#include "drive/room_server_process.hpp"
#include "drive/stun_probe.hpp"

#include "brondavel_test/temp_dir.hpp"
#include "brondavel_test/turn_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using brondavel_drive::HostLaunch;
using brondavel_drive::HostProcess;
using namespace std::chrono_literals;

constexpr const char* LOBBY = "/root/LobbyScreen";

std::string node(const std::string& path) { return std::string(LOBBY) + "/" + path; }

const std::string STATUS = node("BottomBar/ConnectionStatusLabel");
const std::string KEY_FIELD = node("TopBar/LobbyRoomConnector/LobbyCodeTextEdit");
const std::string ROWS = node("LobbyPlayersScrollContainer/LobbyPlayersList/PlayersContainer/");
const std::string CHAT_LIST = node("LobbyChatInterface/ScrollContainer/ChatMessagesList");
const std::string DIFFICULTY = node("BottomBar/DifficultySelector");
const std::string JOIN_BUTTON = node("TopBar/LobbyRoomConnector/JoinLobbyButton");
const std::string LEAVE_BUTTON = node("TopBar/LobbyRoomConnector/LeaveLobbyButton");

struct LinkCase {
    const char* name;
    bool relay_only;
    // What every host's log says of each of its links.
    const char* link_line;
};

void PrintTo(const LinkCase& link_case, std::ostream* out) { *out << link_case.name; }

class LobbyThreeHostsTest : public ::testing::TestWithParam<LinkCase> {
public:
    void SetUp() override {
        const std::optional<std::string> address = brondavel_drive::machine_address();
        ASSERT_TRUE(address.has_value()) << "this machine has no IPv4 interface but the loopback";
        dir = std::make_unique<brondavel_test::TempDir>("lobby-three-hosts");
        brondavel_drive::RoomServerLaunch launch;
        launch.program = BRONDAVEL_SYNC_SERVER_BINARY;
        launch.certificate = dir->path() / "server.pem";
        server = std::make_unique<brondavel_drive::RoomServerProcess>(launch);
        turn = std::make_unique<brondavel_test::TurnServer>(*address);
    }

    // A host with its own user folder, its settings pointing its ICE agents
    // at the test's STUN and TURN server and its game at the room server.
    std::unique_ptr<HostProcess> start_host(const std::string& name) {
        HostLaunch launch;
        launch.program = BRONDAVEL_HOST_BINARY;
        launch.project = BRONDAVEL_GAME_DIR;
        launch.user_dir = dir->path() / name;
        launch.args = {"--fixed-fps", "60"};
        launch.environment = {"SDL_AUDIODRIVER=dummy"};
        brondavel_drive::SyncServerTarget target;
        target.port = server->port();
        target.certificate = server->certificate();
        launch.sync_server = target;
        std::filesystem::create_directories(launch.user_dir);
        std::ofstream(launch.user_dir / "settings.cfg")
            << "[ice]\n\nstun_host=\"" << turn->host() << "\"\nstun_port=" << turn->port() << "\nturn_host=\""
            << turn->host() << "\"\nturn_port=" << turn->port() << "\nturn_username=\"" << turn->username()
            << "\"\nturn_password=\"" << turn->password() << "\"\n"
            << (GetParam().relay_only ? "relay_only=true\n" : "");
        return std::make_unique<HostProcess>(launch);
    }

    static void expect_ok(HostProcess& host, const std::string& command) {
        const HostProcess::Reply reply = host.send(command);
        EXPECT_TRUE(reply.ok) << command << " -> " << reply.line;
    }

    // The host enters the lobby from the home screen and is in a room of its own.
    static void enter_lobby(HostProcess& host) {
        expect_ok(host, "wait-scene res://screens/HomeScreen.tscn");
        expect_ok(host, "click /root/HomeScreen/PlayButton");
        expect_ok(host, "wait-scene res://screens/LobbyScreen.tscn");
        expect_ok(host, "wait-text " + STATUS + " CONNECTED");
    }

    // Player `id` presses its ready button once it is usable (a joiner's
    // is usable once the server has let it in: its ICE links are up).
    static void get_ready(HostProcess& host, int id) {
        const std::string ready_button = ROWS + std::to_string(id) + "/ReadyButton";
        expect_ok(host, "wait-prop " + ready_button + " disabled false 60");
        expect_ok(host, "click " + ready_button);
    }

    // Waits until the newest chat line reads `text`.
    static bool wait_chat(HostProcess& host, const std::string& text) {
        for (int attempt = 0; attempt < 600; ++attempt) {
            const HostProcess::Reply count = host.send("call " + CHAT_LIST + " get_item_count");
            if (count.ok && count.value != "0") {
                const int last = std::stoi(count.value) - 1;
                const HostProcess::Reply line =
                    host.send("call " + CHAT_LIST + " get_item_text " + std::to_string(last));
                if (line.ok && line.value == text) {
                    return true;
                }
            }
            host.send("frames 5");
        }
        return false;
    }

    // Waits until the node at `path` is gone.
    static bool wait_gone(HostProcess& host, const std::string& path) {
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (!host.send("get " + path + " name").ok) {
                return true;
            }
            host.send("frames 5");
        }
        return false;
    }

    // hosts[joiner] joins the room by its key; done when the first joiner + 1
    // hosts (the room with it) show its row, which the server announces once
    // every ICE link of the join is up. Players are numbered by the server in
    // the order they authenticate: hosts[i] is player i + 1.
    static void join_by_key(const std::vector<std::unique_ptr<HostProcess>>& hosts, size_t joiner,
                            const std::string& key) {
        expect_ok(*hosts[joiner], "call " + KEY_FIELD + " set_text " + key);
        expect_ok(*hosts[joiner], "click " + JOIN_BUTTON);
        for (size_t member = 0; member <= joiner; ++member) {
            expect_ok(*hosts[member], "wait-node " + ROWS + std::to_string(joiner + 1) + " 60");
        }
    }

    std::unique_ptr<brondavel_test::TempDir> dir;
    std::unique_ptr<brondavel_drive::RoomServerProcess> server;
    std::unique_ptr<brondavel_test::TurnServer> turn;
};

TEST_P(LobbyThreeHostsTest, CreateJoinByKeyTwiceReadyChatDifficultyKickLeaveAndStart) {
    std::vector<std::unique_ptr<HostProcess>> hosts;
    for (const char* name : {"ann", "bob", "cat"}) {
        hosts.push_back(start_host(name));
        enter_lobby(*hosts.back());
    }
    HostProcess& owner = *hosts[0];
    const HostProcess::Reply key = owner.send("get " + KEY_FIELD + " text");
    ASSERT_TRUE(key.ok) << key.line;
    ASSERT_EQ(key.value.size(), 6u);

    // Two joins by key.
    for (size_t joiner = 1; joiner < hosts.size(); ++joiner) {
        SCOPED_TRACE(joiner);
        join_by_key(hosts, joiner, key.value);
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        for (int id = 1; id <= 3; ++id) {
            expect_ok(*hosts[i], "wait-node " + ROWS + std::to_string(id));
        }
    }
    // Each host's links to the two others, over the candidates the case asks for.
    const std::regex link_line(GetParam().link_line);
    const std::regex any_link("ICE link to player \\d+ is up: [^\\n]*");
    for (size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string log = hosts[i]->log();
        int links = 0;
        for (auto line = std::sregex_iterator(log.begin(), log.end(), any_link); line != std::sregex_iterator();
             ++line) {
            ++links;
            EXPECT_TRUE(std::regex_match(line->str(), link_line)) << line->str();
        }
        EXPECT_EQ(links, 2);
    }

    // Everyone ready: the owner's start button comes up.
    for (size_t i = 0; i < hosts.size(); ++i) {
        get_ready(*hosts[i], static_cast<int>(i + 1));
    }
    expect_ok(owner, "wait-prop " + node("BottomBar/StartButton") + " disabled false 60");

    // A chat line typed by the owner reaches everyone.
    expect_ok(owner, "click " + node("LobbyChatInterface/ChatMessagesLineEdit"));
    expect_ok(owner, "type hello everyone");
    expect_ok(owner, "key Enter");
    for (auto& host : hosts) {
        EXPECT_TRUE(wait_chat(*host, "root: hello everyone") || wait_chat(*host, "ann: hello everyone"));
    }

    // Difficulty: the owner picks Hard, every lobby shows it.
    expect_ok(owner, "select " + DIFFICULTY + " 2");
    for (auto& host : hosts) {
        expect_ok(*host, "wait-prop " + DIFFICULTY + " selected 2 60");
    }

    // Kick: the owner kicks the third player, whose row leaves the two other
    // lobbies while it finds itself in a room of its own; it joins again by key.
    HostProcess& third = *hosts[2];
    expect_ok(owner, "click " + ROWS + "3/KickButton");
    EXPECT_TRUE(wait_gone(third, ROWS + "1"));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(wait_gone(*hosts[i], ROWS + "3")) << i;
    }
    join_by_key(hosts, 2, key.value);

    // Leave: the third player leaves by its button, with the same outcome; and back again.
    expect_ok(third, "click " + LEAVE_BUTTON);
    EXPECT_TRUE(wait_gone(third, ROWS + "1"));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(wait_gone(*hosts[i], ROWS + "3")) << i;
    }
    join_by_key(hosts, 2, key.value);
    get_ready(third, 3);
    expect_ok(owner, "wait-prop " + node("BottomBar/StartButton") + " disabled false 60");

    // The start: every process moves to the game with its spawn index.
    expect_ok(owner, "click " + node("BottomBar/StartButton"));
    for (size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string line =
            "Moving to the game screen as player " + std::to_string(i + 1) + " at spawn index " + std::to_string(i);
        bool moved = false;
        for (int attempt = 0; attempt < 600 && !moved; ++attempt) {
            moved = hosts[i]->log().find(line) != std::string::npos;
            if (!moved) {
                hosts[i]->send("frames 5");
            }
        }
        EXPECT_TRUE(moved) << hosts[i]->log().substr(0, 20000);
        expect_ok(*hosts[i], "wait-scene res://screens/GameScreen.tscn 60");
        // The relay's password never reaches a log line.
        EXPECT_EQ(hosts[i]->log().find(turn->password()), std::string::npos);
    }
    for (auto& host : hosts) {
        EXPECT_EQ(host->quit(0), 0);
    }
}

// With relay_only the local end of every link is the relay; the remote end is
// the peer's relay address, learned from its description or, when its check
// came first, from that check (peer-reflexive).
INSTANTIATE_TEST_SUITE_P(
    Links, LobbyThreeHostsTest,
    ::testing::Values(LinkCase{"any_candidates", false,
                               "ICE link to player \\d+ is up: local \\w+ candidate, remote \\w+ candidate"},
                      LinkCase{"relay_only", true,
                               "ICE link to player \\d+ is up: local relay candidate, remote (relay|prflx) candidate"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

} // namespace
