#include "player_bot.hpp"

#include "play_failure.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// The screens' scenes and the nodes the bot uses, as the scene tree names them.
constexpr const char* HOME_SCENE = "res://screens/HomeScreen.tscn";
constexpr const char* LOBBY_SCENE = "res://screens/LobbyScreen.tscn";
constexpr const char* GAME_SCENE = "res://screens/GameScreen.tscn";
constexpr const char* GAME_OVER_SCENE = "res://screens/GameOverScreen.tscn";

constexpr const char* HOME_PLAY = "/root/HomeScreen/PlayButton";
constexpr const char* HOME_QUIT = "/root/HomeScreen/QuitButton";
constexpr const char* LOBBY_STATUS = "/root/LobbyScreen/BottomBar/ConnectionStatusLabel";
constexpr const char* LOBBY_START = "/root/LobbyScreen/BottomBar/StartButton";
constexpr const char* LOBBY_EXIT = "/root/LobbyScreen/BottomBar/ExitButton";
constexpr const char* LOBBY_KEY_FIELD = "/root/LobbyScreen/TopBar/LobbyRoomConnector/LobbyCodeTextEdit";
constexpr const char* LOBBY_JOIN = "/root/LobbyScreen/TopBar/LobbyRoomConnector/JoinLobbyButton";
constexpr const char* LOBBY_ROWS = "/root/LobbyScreen/LobbyPlayersScrollContainer/LobbyPlayersList/PlayersContainer";
constexpr const char* GAME_TIME_LABEL = "/root/GameScreen/TimeRemainingLabel";
constexpr const char* GAME_ENEMIES = "/root/GameScreen/EnemyManager";
constexpr const char* GAME_LATENCY_LABEL = "/root/GameScreen/HeartbeatManager/LatencyLabel";
constexpr const char* GAME_OVER_SCORE = "/root/GameOverScreen/ScoreLabel";
constexpr const char* GAME_OVER_REASON = "/root/GameOverScreen/GameOverReasonLabel";
constexpr const char* GAME_OVER_AGAIN = "/root/GameOverScreen/PlayAgainButton";
constexpr const char* GAME_OVER_QUIT = "/root/GameOverScreen/QuitButton";

// The log line of the lobby that names the player's id.
constexpr const char* AUTHENTICATED = "Received authentication response with player id: ";

// Frames of one half of a leg of play (a quarter of a second at 60 frames a second).
constexpr int FRAMES_PER_HALF_LEG = 15;

// How long a drive command may take beyond its own ceiling before the bot
// gives up on the host (a loaded machine, a sanitizer build).
constexpr double ANSWER_MARGIN_SECONDS = 60.0;

std::string seconds_text(double p_seconds) { return std::to_string(static_cast<long>(std::ceil(p_seconds))); }

bool is_room_key(const std::string& p_text) {
    if (p_text.size() != 6) {
        return false;
    }
    for (const char c : p_text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

} // namespace

PlayerBot::PlayerBot(int p_index, brondavel_drive::HostProcess& p_host, std::filesystem::path p_folder)
    : player_index(p_index),
      player_name("player" + std::to_string(p_index + 1)),
      host(p_host),
      folder(std::move(p_folder)) {}

void PlayerBot::begin(const std::string& p_step) {
    step = p_step;
    std::printf("[%s] %s\n", player_name.c_str(), p_step.c_str());
    std::fflush(stdout);
}

void PlayerBot::fail(const std::string& p_reason) { throw PlayFailure(player_name, step, p_reason); }

std::string PlayerBot::drive(const std::string& p_command, double p_ceiling_seconds) {
    const auto ceiling =
        std::chrono::milliseconds(static_cast<long long>((p_ceiling_seconds + ANSWER_MARGIN_SECONDS) * 1000.0));
    const brondavel_drive::HostProcess::Reply reply = host.send(p_command, ceiling);
    if (!reply.ok) {
        fail("'" + p_command + "': " + (reply.line.empty() ? reply.value : reply.line));
    }
    return reply.value;
}

std::vector<std::string> PlayerBot::log_lines() const {
    std::vector<std::string> lines;
    std::istringstream text(host.log());
    std::string line;
    while (std::getline(text, line)) {
        lines.push_back(line);
    }
    return lines;
}

std::string PlayerBot::log_tail(size_t p_count) const {
    const std::vector<std::string> lines = log_lines();
    std::string tail;
    for (size_t i = lines.size() > p_count ? lines.size() - p_count : 0; i < lines.size(); ++i) {
        tail += "    " + lines[i] + "\n";
    }
    return tail;
}

std::string PlayerBot::find_log_line(const std::string& p_text) const {
    const std::vector<std::string> lines = log_lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->find(p_text) != std::string::npos) {
            return *it;
        }
    }
    return std::string();
}

void PlayerBot::screenshot(const std::string& p_name) {
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%02d-", ++screenshots);
    const std::filesystem::path file = folder / (std::string(prefix) + p_name + ".png");
    drive("screenshot " + file.string());
}

void PlayerBot::wait_home() {
    begin("home screen");
    drive(std::string("wait-scene ") + HOME_SCENE + " 60", 60);
    drive(std::string("wait-node ") + HOME_PLAY + " 60", 60);
    screenshot("home");
}

void PlayerBot::screenshot_after_failure() {
    const std::filesystem::path file = folder / "failure.png";
    if (host.send("screenshot " + file.string(), std::chrono::seconds(10)).ok) {
        std::fprintf(stderr, "  what %s saw: %s\n", player_name.c_str(), file.c_str());
    }
}

void PlayerBot::open_lobby() {
    begin("home -> lobby");
    drive(std::string("click ") + HOME_PLAY);
    drive(std::string("wait-scene ") + LOBBY_SCENE + " 60", 60);
    begin("lobby: connecting to the room server");
    drive(std::string("wait-prop ") + LOBBY_STATUS + " text CONNECTED 60", 60);
    screenshot("lobby");
}

int64_t PlayerBot::player_id() {
    if (id) {
        return *id;
    }
    const std::string line = find_log_line(AUTHENTICATED);
    if (!line.empty()) {
        try {
            id = std::stoll(line.substr(line.find(AUTHENTICATED) + std::char_traits<char>::length(AUTHENTICATED)));
        } catch (const std::exception&) {
        }
    }
    if (!id) {
        fail("the log names no player id (\"" + std::string(AUTHENTICATED) + "...\")");
    }
    return *id;
}

std::string PlayerBot::own_row() { return std::string(LOBBY_ROWS) + "/" + std::to_string(player_id()); }

std::string PlayerBot::room_key() {
    begin("lobby: reading the room key");
    const std::string key = drive(std::string("get ") + LOBBY_KEY_FIELD + " text");
    if (!is_room_key(key)) {
        fail("the room-key bar shows '" + key + "', not a room key");
    }
    return key;
}

void PlayerBot::join_room(const std::string& p_key, const std::vector<int64_t>& p_ids) {
    begin("lobby: joining room " + p_key);
    drive(std::string("click ") + LOBBY_KEY_FIELD);
    const std::string shown = drive(std::string("get ") + LOBBY_KEY_FIELD + " text");
    drive("key End");
    for (size_t i = 0; i < shown.size(); ++i) {
        drive("key Backspace");
    }
    drive("type " + p_key);
    drive(std::string("wait-prop ") + LOBBY_KEY_FIELD + " text " + p_key + " 10", 10);
    drive(std::string("click ") + LOBBY_JOIN);
    wait_rows(p_ids);
    drive(std::string("wait-prop ") + LOBBY_STATUS + " text CONNECTED 60", 60);
}

void PlayerBot::wait_rows(const std::vector<int64_t>& p_ids) {
    begin("lobby: waiting for " + std::to_string(p_ids.size()) + " players");
    for (const int64_t row : p_ids) {
        drive(std::string("wait-node ") + LOBBY_ROWS + "/" + std::to_string(row) + " 120", 120);
    }
}

void PlayerBot::get_ready() {
    begin("lobby: ready");
    const std::string ready_button = own_row() + "/ReadyButton";
    if (drive("get " + ready_button + " disabled") == "true") {
        // A player who joined a room finds its own Ready button disabled (the
        // lobby disables it when the player's own join is announced). Asking
        // to join the same room again is refused, and the refusal shows the
        // room again with the player's own Ready button usable.
        begin("lobby: ready (own Ready button disabled after the join; asking to join the same room again)");
        drive(std::string("click ") + LOBBY_JOIN);
    }
    drive("wait-prop " + ready_button + " disabled false 60", 60);
    drive("click " + ready_button);
    drive("wait-prop " + own_row() + "/StatusLabel text Ready 60", 60);
}

void PlayerBot::start_match() {
    begin("lobby: start");
    drive(std::string("wait-prop ") + LOBBY_START + " disabled false 120", 120);
    screenshot("lobby-ready");
    drive(std::string("click ") + LOBBY_START);
}

void PlayerBot::wait_match() {
    begin("lobby -> match");
    drive(std::string("wait-scene ") + GAME_SCENE + " 120", 120);
    drive(std::string("wait-node ") + GAME_TIME_LABEL + " 60", 60);
    screenshot("match");
}

void PlayerBot::play(double p_seconds, bool p_speak, const std::function<void(long)>& p_pace) {
    begin("match: playing for " + seconds_text(p_seconds) + " s" + (p_speak ? ", speaking" : ""));
    const char* const moves[] = {"ui_up", "ui_right", "ui_down", "ui_left"};
    const auto pass = [&](long p_half_leg) {
        if (p_pace) {
            p_pace(p_half_leg);
        } else {
            drive("frames " + std::to_string(FRAMES_PER_HALF_LEG), 30);
        }
    };
    if (p_speak) {
        drive("action-press voice_chat");
    }
    // Half a second per leg at 60 frames a second: a step in one direction, attacking in its first half.
    const long legs = std::max(1L, static_cast<long>(std::lround(p_seconds * 2.0)));
    for (long leg = 0; leg < legs; ++leg) {
        const char* move = moves[(leg + player_index) % 4];
        drive(std::string("action-press ") + move);
        drive("action-press primary_skill");
        pass(2 * leg);
        drive("action-release primary_skill");
        pass(2 * leg + 1);
        drive(std::string("action-release ") + move);
        live_enemies();
        if (leg == legs / 2) {
            screenshot("match-playing");
        }
    }
    if (p_speak) {
        drive("action-release voice_chat");
    }
}

std::set<int64_t> PlayerBot::live_enemies() {
    // An array as the engine prints it: "[1, 2, 3]".
    std::string text = drive(std::string("call ") + GAME_ENEMIES + " get_live_enemy_ids");
    for (char& c : text) {
        if (c == '[' || c == ']' || c == ',') {
            c = ' ';
        }
    }
    std::istringstream numbers(text);
    std::set<int64_t> ids;
    long long id = 0;
    while (numbers >> id) {
        ids.insert(id);
    }
    seen_enemies.insert(ids.begin(), ids.end());
    last_live_enemies = ids;
    return ids;
}

std::set<int64_t> PlayerBot::gone_enemies() const {
    std::set<int64_t> gone;
    for (const int64_t id : seen_enemies) {
        if (last_live_enemies.count(id) == 0) {
            gone.insert(id);
        }
    }
    return gone;
}

std::string PlayerBot::latency() {
    const brondavel_drive::HostProcess::Reply reply = host.send(std::string("get ") + GAME_LATENCY_LABEL + " text");
    const std::string prefix = "Ping: ";
    return reply.ok && reply.value.rfind(prefix, 0) == 0 ? reply.value.substr(prefix.size()) : std::string();
}

PlayerBot::GameOver PlayerBot::wait_game_over(double p_ceiling) {
    begin("match -> game over");
    drive(std::string("wait-scene ") + GAME_OVER_SCENE + " " + seconds_text(p_ceiling), p_ceiling);
    drive(std::string("wait-node ") + GAME_OVER_SCORE + " 60", 60);
    GameOver result;
    result.score = drive(std::string("get ") + GAME_OVER_SCORE + " text");
    result.reason = drive(std::string("get ") + GAME_OVER_REASON + " text");
    screenshot("game-over");
    return result;
}

void PlayerBot::play_again() {
    begin("game over -> play again");
    drive(std::string("click ") + GAME_OVER_AGAIN);
    drive(std::string("wait-scene ") + LOBBY_SCENE + " 60", 60);
    drive(std::string("wait-prop ") + LOBBY_STATUS + " text CONNECTED 60", 60);
    screenshot("lobby-again");
}

void PlayerBot::quit_from_lobby() {
    begin("lobby -> home");
    drive(std::string("wait-prop ") + LOBBY_EXIT + " disabled false 60", 60);
    drive(std::string("click ") + LOBBY_EXIT);
    drive(std::string("wait-scene ") + HOME_SCENE + " 60", 60);
    quit_from_home();
}

void PlayerBot::quit_from_game_over() {
    begin("game over -> home");
    drive(std::string("click ") + GAME_OVER_QUIT);
    drive(std::string("wait-scene ") + HOME_SCENE + " 60", 60);
    quit_from_home();
}

void PlayerBot::quit_from_home() {
    begin("home: quit");
    drive(std::string("wait-node ") + HOME_QUIT + " 60", 60);
    drive(std::string("click ") + HOME_QUIT);
}
