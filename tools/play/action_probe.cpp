#include "action_probe.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The key that runs a character forward.
constexpr const char* FORWARD = "ui_up";
// How far apart (in units) a copy may stand from the character it copies
// (it may still be easing into the place the mover's last move took it to);
// the players start 8 units apart.
constexpr double SAME_PLACE = 2.0;
// How long a watcher waits for the copy to move, in seconds (a regression
// shows as a long delay; only a move never seen fails the run).
constexpr int WATCH_SECONDS = 10;
// Frames the mover runs at a time while the watchers wait.
constexpr int MOVER_FRAMES = 2;
// How far a copy must have gone to count as moved (a running character
// covers a twelfth of a unit a frame); less is the ease of a held-still one.
constexpr double MOVED = 0.05;

} // namespace

ActionProbe::ActionProbe(std::vector<PlayerBot*> p_players, EachPlayer p_each_player)
    : players(std::move(p_players)), each_player(std::move(p_each_player)) {}

std::vector<double> ActionProbe::measure(int p_rounds, const FixedFps& p_fixed_fps,
                                         std::vector<std::string>& r_failures) {
    std::vector<double> delays;
    for (int round = 0; round < p_rounds; ++round) {
        for (PlayerBot* mover : players) {
            // A host on a fixed clock runs its frames as its bot asks, not in real time: it only watches.
            if (p_fixed_fps(*mover) == 0.0 && !move_once(*mover, p_fixed_fps, delays, r_failures)) {
                return delays;
            }
        }
    }
    return delays;
}

bool ActionProbe::move_once(PlayerBot& p_mover, const FixedFps& p_fixed_fps, std::vector<double>& r_delays,
                            std::vector<std::string>& r_failures) {
    const auto mover = p_mover.own();
    if (!mover) {
        r_failures.push_back("action to remote view: " + p_mover.name() + " has no character of its own");
        return false;
    }
    // Each watcher's copy of the mover's character, and where it stands once still.
    struct Copy {
        std::string path;
        std::optional<std::array<double, 3>> still;
    };
    std::map<const PlayerBot*, Copy> copies;
    for (PlayerBot* watcher : players) {
        if (watcher == &p_mover) {
            continue;
        }
        // The nearest of the watcher's other characters.
        const auto own = watcher->own();
        std::string path;
        double nearest = SAME_PLACE;
        for (const auto& character : watcher->characters()) {
            const double distance = std::hypot(character.x - mover->x, character.z - mover->z);
            if ((!own || character.path != own->path) && distance < nearest) {
                path = character.path;
                nearest = distance;
            }
        }
        if (path.empty()) {
            r_failures.push_back("action to remote view: " + watcher->name() + " shows no character where " +
                                 p_mover.name() + "'s stands");
            return false;
        }
        copies[watcher] = {path, std::nullopt};
    }
    std::mutex mutex;
    each_player([&](PlayerBot& p_bot) {
        if (&p_bot == &p_mover) {
            return;
        }
        Copy& copy = copies.at(&p_bot);
        const auto still = p_bot.still_position(copy.path, p_fixed_fps(p_bot));
        std::lock_guard<std::mutex> lock(mutex);
        copy.still = still;
    });
    for (const auto& [watcher, copy] : copies) {
        if (!copy.still) {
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
        const Copy& copy = copies.at(&p_bot);
        brondavel_drive::HostProcess::Reply reply;
        if (const double fps = p_fixed_fps(p_bot); fps > 0.0) {
            // A wait on a fixed clock runs its frames flat out, which would run the match's
            // time away: this host runs one frame at a time at its own rate, read after each.
            reply = {false, "not seen within " + std::to_string(WATCH_SECONDS) + " s", ""};
            const auto ceiling = Clock::now() + std::chrono::seconds(WATCH_SECONDS);
            while (Clock::now() < ceiling) {
                p_bot.drive("frames 1");
                const auto at = p_bot.vector_of(copy.path, "global_position");
                if (at && std::hypot((*at)[0] - (*copy.still)[0], (*at)[1] - (*copy.still)[1],
                                     (*at)[2] - (*copy.still)[2]) > MOVED) {
                    reply = {true, "", ""};
                    break;
                }
                std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / fps));
            }
        } else {
            char place[128];
            std::snprintf(place, sizeof(place), "%.4f %.4f %.4f %.2f %d", (*copy.still)[0], (*copy.still)[1],
                          (*copy.still)[2], MOVED, WATCH_SECONDS);
            reply =
                p_bot.process().send("wait-away " + copy.path + " " + place, std::chrono::seconds(WATCH_SECONDS + 60));
        }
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
