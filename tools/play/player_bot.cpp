#include "player_bot.hpp"

#include "play_failure.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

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
constexpr const char* GAME_GOLD = "/root/GameScreen/GoldManager/GoldContainer";
// The players' characters, children of the root named after their scene.
constexpr const char* CHARACTER = "RomanSoldier";
constexpr int CHARACTER_NAMES = 8;
constexpr const char* GAME_LATENCY_LABEL = "/root/GameScreen/HeartbeatManager/LatencyLabel";
constexpr const char* GAME_OVER_SCORE = "/root/GameOverScreen/ScoreLabel";
constexpr const char* GAME_OVER_REASON = "/root/GameOverScreen/GameOverReasonLabel";
constexpr const char* GAME_OVER_AGAIN = "/root/GameOverScreen/PlayAgainButton";
constexpr const char* GAME_OVER_QUIT = "/root/GameOverScreen/QuitButton";

// The autoload that counts the game messages each way.
constexpr const char* COORDINATOR = "/root/GlobalGameSyncCoordinator";

// The log line of the lobby that names the player's id.
constexpr const char* AUTHENTICATED = "Received authentication response with player id: ";

// Frames of one half of a leg of play (a quarter of a second at 60 frames a second).
constexpr int FRAMES_PER_HALF_LEG = 15;

// A character held to a turn key turns 2 degrees a frame, and runs 5 units a
// second (a twelfth of a unit a frame at 60 frames a second).
constexpr double TURN_PER_FRAME = 0.034906588;
constexpr double RUN_PER_FRAME = 5.0 / 60.0;
// How far off the gold's bearing the character may face and still run.
constexpr double FACING_TOLERANCE = 0.3;
constexpr int OVERRUN_FRAMES = 6;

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

std::filesystem::path PlayerBot::screenshot(const std::string& p_name) {
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "%02d-", ++screenshots);
    const std::filesystem::path file = folder / (std::string(prefix) + p_name + ".png");
    drive("screenshot " + file.string());
    return file;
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
    join_requested = std::chrono::steady_clock::now();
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
    character.clear();
    drive(std::string("wait-scene ") + GAME_SCENE + " 120", 120);
    drive(std::string("wait-node ") + GAME_TIME_LABEL + " 60", 60);
    screenshot("match");
}

void PlayerBot::set_match_length(int p_seconds) {
    begin("match: " + std::to_string(p_seconds) + " s long");
    // A signed number: the drive passes a bare whole number as an int, which
    // the label's text refuses; the countdown reads "+S" as S.
    drive(std::string("call ") + GAME_TIME_LABEL + " set_text +" + std::to_string(p_seconds));
}

std::optional<long> PlayerBot::time_remaining() {
    const brondavel_drive::HostProcess::Reply reply = host.send(std::string("get ") + GAME_TIME_LABEL + " text");
    if (!reply.ok) {
        return std::nullopt;
    }
    try {
        return std::stol(reply.value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// The characters are the root's children named after their scene, the first
// as it is, the next ones numbered by the engine.
std::string character_path(int p_number) {
    return p_number == 1 ? std::string("/root/") + CHARACTER
                         : "/root/@" + std::string(CHARACTER) + "@" + std::to_string(p_number);
}

} // namespace

std::string PlayerBot::own_character() {
    if (!character.empty()) {
        return character;
    }
    for (int n = 1; n <= CHARACTER_NAMES; ++n) {
        const std::string path = character_path(n);
        const auto reply = host.send("get " + path + "/Camera3D current");
        if (reply.ok && reply.value == "true") {
            character = path;
            break;
        }
    }
    return character;
}

std::optional<std::array<double, 3>> PlayerBot::vector_of(const std::string& p_path, const std::string& p_property) {
    const auto reply = host.send("get " + p_path + " " + p_property);
    if (!reply.ok) {
        return std::nullopt;
    }
    // A vector as the engine prints it: "(x, y, z)".
    std::string text = reply.value;
    for (char& c : text) {
        if (c == '(' || c == ')' || c == ',') {
            c = ' ';
        }
    }
    std::istringstream in(text);
    std::array<double, 3> values{};
    for (double& value : values) {
        if (!(in >> value)) {
            return std::nullopt;
        }
    }
    double extra = 0.0;
    if (in >> extra) {
        return std::nullopt;
    }
    return values;
}

std::optional<PlayerBot::Spot> PlayerBot::spot_of(const std::string& p_path, bool p_with_yaw) {
    const auto numbers = [&](const char* p_property) { return vector_of(p_path, p_property); };
    const auto position = numbers("global_position");
    if (!position) {
        return std::nullopt;
    }
    Spot spot{(*position)[0], (*position)[2], 0.0};
    if (p_with_yaw) {
        const auto rotation = numbers("global_rotation");
        if (!rotation) {
            return std::nullopt;
        }
        spot.yaw = (*rotation)[1];
    }
    return spot;
}

std::vector<PlayerBot::Character> PlayerBot::characters() {
    std::vector<Character> found;
    for (int n = 1; n <= CHARACTER_NAMES; ++n) {
        const std::string path = character_path(n);
        if (const auto spot = spot_of(path, false)) {
            found.push_back({path, spot->x, spot->z});
        }
    }
    return found;
}

std::optional<PlayerBot::Character> PlayerBot::own() {
    const std::string path = own_character();
    const auto spot = path.empty() ? std::nullopt : spot_of(path, false);
    if (!spot) {
        return std::nullopt;
    }
    return Character{path, spot->x, spot->z};
}

std::optional<std::array<double, 3>> PlayerBot::still_position(const std::string& p_path, double p_fixed_fps) {
    // A remote character eases into each position it is sent: still once two
    // readings a few frames apart nearly agree.
    constexpr int READINGS = 40;
    constexpr double STILL = 0.01;
    std::optional<std::array<double, 3>> last;
    for (int reading = 0; reading < READINGS; ++reading) {
        const auto now = vector_of(p_path, "global_position");
        if (!now) {
            return std::nullopt;
        }
        if (last && std::hypot((*now)[0] - (*last)[0], (*now)[1] - (*last)[1], (*now)[2] - (*last)[2]) < STILL) {
            return now;
        }
        last = now;
        drive("frames 6", 30);
        if (p_fixed_fps > 0.0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(6.0 / p_fixed_fps));
        }
    }
    return std::nullopt;
}

std::optional<Spread> PlayerBot::frame_times(bool p_reset) {
    const auto reply = host.send(p_reset ? "frame-times reset" : "frame-times");
    if (!reply.ok) {
        return std::nullopt;
    }
    // "frames N median M p99 P longest L"
    std::istringstream words(reply.value);
    std::string frames_word, median_word, p99_word, longest_word;
    Spread spread;
    if (!(words >> frames_word >> spread.count >> median_word >> spread.median >> p99_word >> spread.p99 >>
          longest_word >> spread.largest) ||
        frames_word != "frames" || median_word != "median" || p99_word != "p99" || longest_word != "longest") {
        return std::nullopt;
    }
    return spread;
}

std::optional<std::chrono::steady_clock::time_point>
PlayerBot::line_time(const std::string& p_text, std::chrono::steady_clock::time_point p_from) const {
    return host.child().line_arrival(p_text, p_from);
}

std::optional<PlayerBot::Spot> PlayerBot::nearest_gold(const Spot& p_from) {
    std::optional<Spot> nearest;
    double best = 0.0;
    // A dead enemy's gold carries the enemy's id.
    for (const int64_t id : gone_enemies()) {
        const auto gold = spot_of(std::string(GAME_GOLD) + "/" + std::to_string(id), false);
        if (!gold) {
            continue;
        }
        const double distance = std::hypot(gold->x - p_from.x, gold->z - p_from.z);
        if (!nearest || distance < best) {
            nearest = gold;
            best = distance;
        }
    }
    return nearest;
}

void PlayerBot::hold(const std::string& p_action, int p_frames) {
    if (p_frames <= 0) {
        return;
    }
    drive("action-press " + p_action);
    drive("frames " + std::to_string(p_frames), 30);
    drive("action-release " + p_action);
}

bool PlayerBot::steer_to_gold(int p_frames) {
    const std::string self = own_character();
    if (self.empty()) {
        return false;
    }
    const auto me = spot_of(self, true);
    if (!me) {
        return false;
    }
    const auto gold = nearest_gold(*me);
    if (!gold) {
        return false;
    }
    // The character faces +Z turned by its yaw; the left key turns it the positive way.
    const double dx = gold->x - me->x;
    const double dz = gold->z - me->z;
    double turn = std::atan2(dx, dz) - me->yaw;
    turn = std::remainder(turn, 2.0 * M_PI);
    const int turning = std::min(p_frames, static_cast<int>(std::lround(std::abs(turn) / TURN_PER_FRAME)));
    hold(turn > 0.0 ? "ui_left" : "ui_right", turning);
    int rest = p_frames - turning;
    const double left_to_turn = std::abs(turn) - turning * TURN_PER_FRAME;
    if (rest > 0 && left_to_turn < FACING_TOLERANCE) {
        // A little past the gold's centre, so the character runs into it.
        const int running =
            std::min(rest, static_cast<int>(std::ceil(std::hypot(dx, dz) / RUN_PER_FRAME)) + OVERRUN_FRAMES);
        hold("ui_up", running);
        rest -= running;
    }
    if (rest > 0) {
        drive("frames " + std::to_string(rest), 30);
    }
    return true;
}

void PlayerBot::play(const std::function<bool()>& p_keep_playing, double p_ceiling, bool p_speak, const Pace& p_pace) {
    begin(std::string("match: playing") + (p_speak ? ", speaking" : "") +
          (p_pace.instead_of_frames ? " (on a fixed clock)" : ", collecting gold"));
    const char* const moves[] = {"ui_up", "ui_right", "ui_down", "ui_left"};
    long half_leg = 0;
    const auto pass = [&](const char* p_move) {
        if (p_pace.instead_of_frames) {
            p_pace.instead_of_frames(half_leg++);
            return;
        }
        if (!steer_to_gold(FRAMES_PER_HALF_LEG)) {
            hold(p_move, FRAMES_PER_HALF_LEG);
        }
        if (p_pace.after_frames) {
            p_pace.after_frames(half_leg);
        }
        ++half_leg;
    };
    if (p_speak) {
        drive("action-press voice_chat");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(p_ceiling);
    // Half a second per leg at 60 frames a second: attacking in its first
    // half, a step in one direction unless there is gold to pick up.
    for (long leg = 0; p_keep_playing() && std::chrono::steady_clock::now() < deadline; ++leg) {
        const char* move = moves[(leg + player_index) % 4];
        if (p_pace.instead_of_frames) {
            drive(std::string("action-press ") + move);
        }
        drive("action-press primary_skill");
        pass(move);
        drive("action-release primary_skill");
        pass(move);
        if (p_pace.instead_of_frames) {
            drive(std::string("action-release ") + move);
        }
        live_enemies();
        if (leg == 6) {
            screenshot("match-playing");
        }
        if (strip_legs > 0 && leg % strip_legs == 0) {
            strip_picture();
        }
    }
    if (p_speak) {
        drive("action-release voice_chat");
    }
}

void PlayerBot::strip_picture() {
    const auto now = std::chrono::steady_clock::now();
    if (strip_pictures.empty()) {
        strip_start = now;
    }
    // Named after the seconds of play it shows.
    char name[32];
    std::snprintf(name, sizeof(name), "%03lds.png",
                  static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - strip_start).count()));
    const std::filesystem::path file = folder / "strip" / name;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    drive("screenshot " + file.string());
    strip_pictures.push_back(file);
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

std::map<int64_t, PlayerBot::Link> PlayerBot::ice_links() const {
    std::map<int64_t, Link> links;
    const std::string head = "ICE link to player ";
    for (const std::string& line : log_lines()) {
        const size_t at = line.find(head);
        if (at == std::string::npos) {
            continue;
        }
        // "... player ID is up: local TYPE candidate, remote TYPE candidate"
        std::string rest = line.substr(at + head.size());
        for (char& c : rest) {
            if (c == ':' || c == ',') {
                c = ' ';
            }
        }
        std::istringstream words(rest);
        long long id = 0;
        std::string is, up, local_word, local, candidate, remote_word, remote;
        if (words >> id >> is >> up >> local_word >> local >> candidate >> remote_word >> remote && is == "is" &&
            up == "up" && local_word == "local" && remote_word == "remote") {
            links[id] = Link{local, remote};
        }
    }
    return links;
}

std::string PlayerBot::message_counts() {
    const auto count = [&](const char* p_getter) {
        const auto reply = host.send(std::string("call ") + COORDINATOR + " " + p_getter);
        return reply.ok ? reply.value : std::string();
    };
    const std::string sent = count("get_sent_game_message_count");
    const std::string received = count("get_received_game_message_count");
    return sent.empty() || received.empty() ? std::string() : sent + "/" + received;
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
