#include "action_probe.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// The key that runs a character forward.
constexpr const char* FORWARD = "ui_up";
// How far apart (in units) a copy may stand from the character it copies
// when both hold still.
constexpr double SAME_PLACE = 0.5;
// How long a watcher waits for the copy to move, in seconds (a regression
// shows as a long delay; only a move never seen fails the run).
constexpr int WATCH_SECONDS = 10;
// Frames the mover runs at a time while the watchers wait.
constexpr int MOVER_FRAMES = 2;

} // namespace

ActionProbe::ActionProbe(std::vector<PlayerBot*> p_players, EachPlayer p_each_player)
    : players(std::move(p_players)), each_player(std::move(p_each_player)) {}

std::vector<double> ActionProbe::measure(int p_rounds, const std::function<bool(const PlayerBot&)>& p_can_move,
                                         std::vector<std::string>& r_failures) {
    std::vector<double> delays;
    for (int round = 0; round < p_rounds; ++round) {
        for (PlayerBot* mover : players) {
            if (p_can_move(*mover) && !move_once(*mover, delays, r_failures)) {
                return delays;
            }
        }
    }
    return delays;
}

bool ActionProbe::move_once(PlayerBot& p_mover, std::vector<double>& r_delays, std::vector<std::string>& r_failures) {
    const auto mover = p_mover.own();
    if (!mover) {
        r_failures.push_back("action to remote view: " + p_mover.name() + " has no character of its own");
        return false;
    }
    // Each watcher's copy of the mover's character, and where it stands once still.
    std::map<const PlayerBot*, std::pair<std::string, std::string>> copies;
    for (PlayerBot* watcher : players) {
        if (watcher == &p_mover) {
            continue;
        }
        std::string path;
        for (const auto& character : watcher->characters()) {
            if (std::hypot(character.x - mover->x, character.z - mover->z) < SAME_PLACE) {
                path = character.path;
            }
        }
        if (path.empty()) {
            r_failures.push_back("action to remote view: " + watcher->name() + " shows no character where " +
                                 p_mover.name() + "'s stands");
            return false;
        }
        copies[watcher] = {path, ""};
    }
    std::mutex mutex;
    each_player([&](PlayerBot& p_bot) {
        if (&p_bot == &p_mover) {
            return;
        }
        auto& [path, still] = copies.at(&p_bot);
        const auto value = p_bot.still_position(path);
        std::lock_guard<std::mutex> lock(mutex);
        still = value.value_or("");
    });
    for (const auto& [watcher, copy] : copies) {
        if (copy.second.empty()) {
            r_failures.push_back("action to remote view: " + p_mover.name() + "'s character never held still on " +
                                 watcher->name());
            return false;
        }
    }

    std::atomic<Clock::rep> pressed{Clock::now().time_since_epoch().count()};
    std::atomic<size_t> watching{copies.size()};
    bool all_seen = true;
    each_player([&](PlayerBot& p_bot) {
        if (&p_bot == &p_mover) {
            pressed = Clock::now().time_since_epoch().count();
            p_bot.drive(std::string("action-press ") + FORWARD);
            const auto ceiling = Clock::now() + std::chrono::seconds(WATCH_SECONDS + 5);
            while (watching > 0 && Clock::now() < ceiling) {
                p_bot.drive("frames " + std::to_string(MOVER_FRAMES), 30);
            }
            p_bot.drive(std::string("action-release ") + FORWARD);
            return;
        }
        const auto& [path, still] = copies.at(&p_bot);
        const auto reply = p_bot.process().send("wait-change " + path + " global_position " + still + " " +
                                                    std::to_string(WATCH_SECONDS),
                                                std::chrono::seconds(WATCH_SECONDS + 60));
        const Clock::time_point seen = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (reply.ok) {
                const Clock::time_point from{Clock::duration(pressed.load())};
                r_delays.push_back(std::chrono::duration<double, std::milli>(seen - from).count());
            } else {
                all_seen = false;
                r_failures.push_back("action to remote view: " + p_bot.name() + " did not see " + p_mover.name() +
                                     "'s character move (" + reply.value + ")");
            }
        }
        --watching;
    });
    return all_seen;
}
