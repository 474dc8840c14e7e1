#include "play_flow.hpp"

#include "pace_clock.hpp"
#include "play_failure.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// The game-over screen's reasons: the room server is gone; the countdown ended.
constexpr const char* CONNECTION_LOST = "Internet connection lost";
constexpr const char* TIME_OVER = "Time over";
// The heartbeat monitor's line for a player that stopped answering: "due to
// inactivity" (four heartbeats missed here) or "(identified by another player)".
constexpr const char* INACTIVE = " has disconnected";
// The last seconds of a match, kept for the checks made while it runs.
constexpr long CHECK_SECONDS = 5;

} // namespace

PlayFlow::PlayFlow(const PlayOptions& p_options, PlayRun& p_run, PlaySummary& p_summary)
    : options(p_options), run_(p_run), summary(p_summary) {
    summary.fault = PlayOptions::fault_name(options.fault);
}

bool PlayFlow::alive(const PlayerBot& p_bot) const {
    return static_cast<size_t>(p_bot.index()) >= killed.size() || !killed[static_cast<size_t>(p_bot.index())];
}

void PlayFlow::each_player(const std::function<void(PlayerBot&)>& p_step) {
    std::mutex mutex;
    std::exception_ptr first;
    std::vector<std::thread> threads;
    for (auto& bot : run_.players()) {
        if (!alive(*bot)) {
            continue;
        }
        PlayerBot* player = bot.get();
        threads.emplace_back([&, player] {
            pthread_setname_np(pthread_self(), "play-bot");
            try {
                p_step(*player);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!first) {
                    first = std::current_exception();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

bool PlayFlow::reached(Stage p_stage) {
    summary.reached = PlayOptions::stage_name(p_stage);
    if (options.until == p_stage) {
        quit(p_stage);
        return true;
    }
    return false;
}

void PlayFlow::run() {
    start();
    if (reached(Stage::HOME)) {
        return;
    }
    lobby();
    if (reached(Stage::LOBBY)) {
        return;
    }
    room();
    if (reached(Stage::ROOM)) {
        return;
    }
    match();
    game_over();
    if (options.fault != PlayOptions::Fault::NONE || reached(Stage::GAME_OVER)) {
        // After a fault the room is gone or smaller: the players leave from the game-over screen.
        if (options.fault != PlayOptions::Fault::NONE) {
            summary.reached = PlayOptions::stage_name(Stage::GAME_OVER);
            quit(Stage::GAME_OVER);
        }
        return;
    }
    play_again();
    summary.reached = PlayOptions::stage_name(Stage::ALL);
    quit(Stage::ALL);
}

void PlayFlow::start() {
    run_.prepare_output();
    run_.make_phrase();
    run_.start_room_server();
    run_.start_relay();
    killed.assign(static_cast<size_t>(options.players), false);
    for (int i = 0; i < options.players; ++i) {
        summary.player(static_cast<size_t>(i)).name = run_.start_player(i).name();
    }
    each_player([](PlayerBot& p_bot) { p_bot.wait_home(); });
}

void PlayFlow::lobby() {
    each_player([](PlayerBot& p_bot) { p_bot.open_lobby(); });
    ids.clear();
    for (auto& bot : run_.players()) {
        ids.push_back(bot->player_id());
        summary.player(static_cast<size_t>(bot->index())).id = ids.back();
    }
}

void PlayFlow::room() {
    auto& players = run_.players();
    const std::string key = players.front()->room_key();
    std::printf("[%s] created room %s\n", players.front()->name().c_str(), key.c_str());
    // One join at a time, as players would: each waits for the rows of everyone in so far.
    std::vector<int64_t> in_room = {ids.front()};
    for (size_t i = 1; i < players.size(); ++i) {
        in_room.push_back(ids[i]);
        players[i]->join_room(key, in_room);
    }
    each_player([this](PlayerBot& p_bot) { p_bot.wait_rows(ids); });
    each_player([](PlayerBot& p_bot) { p_bot.get_ready(); });
}

void PlayFlow::match() {
    auto& players = run_.players();
    players.front()->start_match();
    each_player([](PlayerBot& p_bot) { p_bot.wait_match(); });
    // The lobby owner's countdown ends the match for everyone (the room
    // server tells the others): it starts from the run's match length.
    players.front()->set_match_length(options.seconds);
    remaining = options.seconds;
    match_ceiling = std::max(120.0, 3.0 * options.seconds + 60.0);
    if (options.fault == PlayOptions::Fault::KILL_PEER) {
        // The last player's machine vanishes: its process stops answering
        // (its room-server connection stays open, so only the heartbeats can
        // tell), and once the others have declared it gone it is killed.
        play_together(options.seconds * 2 / 3);
        const int last = options.players - 1;
        run_.freeze_player(last);
        killed[static_cast<size_t>(last)] = true;
        summary.player(static_cast<size_t>(last)).killed = true;
        const std::string gone = "Player " + std::to_string(ids[static_cast<size_t>(last)]) + INACTIVE;
        each_player([&](PlayerBot& p_bot) {
            std::printf("[%s] waiting for the heartbeats to declare player%d disconnected\n", p_bot.name().c_str(),
                        last + 1);
            // The heartbeat monitor logs the disconnection; the bot plays on meanwhile.
            for (int round = 0; round < 60 && p_bot.find_log_line(gone).empty(); ++round) {
                p_bot.drive("frames 30", 30);
            }
            if (p_bot.find_log_line(gone).empty()) {
                throw PlayFailure(p_bot.name(), "match: a killed peer",
                                  "no \"Player N" + std::string(INACTIVE) + "\" line for player" +
                                      std::to_string(last + 1));
            }
            std::printf("[%s] %s\n", p_bot.name().c_str(), p_bot.find_log_line(gone).c_str());
        });
        run_.kill_player(last);
        play_together(CHECK_SECONDS);
        agree_on_enemies();
    } else if (options.fault == PlayOptions::Fault::KILL_SERVER) {
        play_together(options.seconds / 2);
        agree_on_enemies();
        run_.kill_room_server();
    } else {
        play_together(CHECK_SECONDS);
        agree_on_enemies();
    }
}

void PlayFlow::agree_on_enemies() {
    std::string disagreement;
    // The enemies' states travel 20 times a second: a few rounds of frames settle them.
    for (int round = 0; round < 40; ++round) {
        each_player([](PlayerBot& p_bot) { p_bot.live_enemies(); });
        disagreement.clear();
        for (auto& gone_on : run_.players()) {
            for (auto& live_on : run_.players()) {
                if (gone_on == live_on || !alive(*gone_on) || !alive(*live_on)) {
                    continue;
                }
                for (const int64_t id : gone_on->gone_enemies()) {
                    if (live_on->last_live_enemies_read().count(id) != 0) {
                        disagreement = "enemy " + std::to_string(id) + " is gone on " + gone_on->name() +
                                       " but alive on " + live_on->name();
                    }
                }
            }
        }
        if (disagreement.empty()) {
            break;
        }
        each_player([](PlayerBot& p_bot) { p_bot.drive("frames 6", 30); });
    }
    for (auto& bot : run_.players()) {
        if (alive(*bot)) {
            summary.player(static_cast<size_t>(bot->index())).enemies = std::to_string(bot->gone_enemies().size());
        }
    }
    if (!disagreement.empty()) {
        summary.failures.push_back("the players disagree on the enemies: " + disagreement);
    } else {
        std::printf("[run] the players agree on the enemies\n");
    }
}

bool PlayFlow::on_fixed_clock(const PlayerBot& p_bot) const {
    return static_cast<size_t>(p_bot.index()) < options.fixed_fps.size();
}

void PlayFlow::play_together(long p_until) {
    // The first real-time player still in the run sets the pace for those on a fixed clock.
    int reference = -1;
    for (auto& bot : run_.players()) {
        if (reference < 0 && alive(*bot) && !on_fixed_clock(*bot)) {
            reference = bot->index();
        }
    }
    // The lobby owner reads its countdown before each leg; every player
    // plays until it shows p_until seconds left (or the owner stops).
    std::atomic<bool> owner_done{false};
    PaceClock clock;
    each_player([&](PlayerBot& p_bot) {
        const bool owner = p_bot.index() == 0;
        PlayerBot::Pace pace;
        if (p_bot.index() == reference) {
            pace.after_frames = [&](long p_half_leg) { clock.tick(p_half_leg); };
        } else if (on_fixed_clock(p_bot) && reference >= 0) {
            pace.instead_of_frames = [&](long p_half_leg) { clock.wait(p_half_leg); };
        }
        const auto keep_playing = [&]() {
            if (owner) {
                const std::optional<long> left = p_bot.time_remaining();
                remaining = left.value_or(0);
            }
            return !owner_done && remaining > p_until;
        };
        try {
            p_bot.play(keep_playing, match_ceiling, owner, pace);
        } catch (...) {
            if (owner) {
                owner_done = true;
            }
            if (p_bot.index() == reference) {
                clock.finish();
            }
            throw;
        }
        if (owner) {
            owner_done = true;
        }
        if (p_bot.index() == reference) {
            clock.finish();
        }
        summary.player(static_cast<size_t>(p_bot.index())).latency = p_bot.latency();
    });
}

void PlayFlow::game_over() {
    // Players on a fixed clock run frames flat out while they wait: they wait
    // once the real-time players have seen the end of the match.
    for (const bool fixed : {false, true}) {
        each_player([this, fixed](PlayerBot& p_bot) {
            if (on_fixed_clock(p_bot) == fixed) {
                see_game_over(p_bot);
            }
        });
    }
}

void PlayFlow::see_game_over(PlayerBot& p_bot) {
    const PlayerBot::GameOver result = p_bot.wait_game_over(match_ceiling);
    auto& figures = summary.player(static_cast<size_t>(p_bot.index()));
    figures.score = result.score;
    figures.reason = result.reason;
    // What the player heard in the lobby and the match (the playback file
    // starts again when the devices do, after the match).
    figures.voice_frames = PlaySummary::voiced_frames(run_.speaker_file(p_bot.index()));
    figures.messages = p_bot.message_counts();
    // Each link as "peer-id:type", the type of the candidates it runs over
    // ("local/remote" when they differ).
    std::string links;
    for (const auto& [peer, link] : p_bot.ice_links()) {
        links += (links.empty() ? "" : ",") + std::to_string(peer) + ":" +
                 (link.local == link.remote ? link.local : link.local + "/" + link.remote);
        // Relayed at our end; the remote end is the peer's relay address, known
        // from its description or, when its check came first, peer-reflexive.
        if (options.relay_only && (link.local != "relay" || (link.remote != "relay" && link.remote != "prflx"))) {
            relay_faults.push_back(p_bot.name() + "'s link to player " + std::to_string(peer) + " runs over " +
                                   link.local + "/" + link.remote + " candidates, not the relay");
        }
    }
    figures.link = links;
    std::printf("[%s] game over: score %s, \"%s\"\n", p_bot.name().c_str(), result.score.c_str(),
                result.reason.c_str());
}

void PlayFlow::play_again() {
    auto& players = run_.players();
    // The first one back is in the room at once; the others join it through the ICE set-up.
    players.front()->play_again();
    for (size_t i = 1; i < players.size(); ++i) {
        players[i]->play_again();
    }
    each_player([this](PlayerBot& p_bot) { p_bot.wait_rows(ids); });
}

void PlayFlow::quit(Stage p_where) {
    each_player([p_where](PlayerBot& p_bot) {
        switch (p_where) {
        case Stage::HOME:
            p_bot.quit_from_home();
            break;
        case Stage::GAME_OVER:
            p_bot.quit_from_game_over();
            break;
        case Stage::LOBBY:
        case Stage::ROOM:
        case Stage::ALL:
            p_bot.quit_from_lobby();
            break;
        }
    });
}

void PlayFlow::check() {
    for (const std::string& fault : relay_faults) {
        summary.failures.push_back(fault);
    }
    if (options.relay_only) {
        for (auto& bot : run_.players()) {
            if (alive(*bot) && bot->ice_links().size() + 1 < run_.players().size()) {
                summary.failures.push_back(bot->name() + "'s log announces " + std::to_string(bot->ice_links().size()) +
                                           " ICE links up, not one to every other player");
            }
        }
    }
    std::string score;
    for (const auto& figures : summary.players) {
        if (figures.killed || figures.score.empty()) {
            continue;
        }
        if (options.fault == PlayOptions::Fault::NONE && figures.score == "0") {
            summary.failures.push_back(figures.name + "'s score is 0: no gold was collected");
        }
        if (score.empty()) {
            score = figures.score;
        } else if (figures.score != score) {
            summary.failures.push_back("the players' scores differ (" + score + " and " + figures.score + ")");
        }
        // The first player speaks in the match; the others must hear it.
        if (options.fault == PlayOptions::Fault::NONE && figures.name != "player1" && figures.voice_frames <= 0) {
            summary.failures.push_back(figures.name + " heard no voice from player1");
        }
        const char* expected = options.fault == PlayOptions::Fault::KILL_SERVER ? CONNECTION_LOST : TIME_OVER;
        if (figures.reason != expected) {
            summary.failures.push_back(figures.name + "'s match ended with \"" + figures.reason + "\", not \"" +
                                       expected + "\"");
        }
    }
}
