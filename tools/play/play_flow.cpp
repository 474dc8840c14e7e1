#include "play_flow.hpp"

#include "action_probe.hpp"
#include "contact_sheet.hpp"
#include "mouth_to_ear.hpp"
#include "pace_clock.hpp"
#include "play_failure.hpp"

#include <audio_alignment/signal_alignment.hpp>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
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

// The figures a player notices. Their ceilings catch a regression on a loaded
// machine (two busy cores, a sanitizer build); the figures themselves are in
// the summary.
// Moves of each player timed from the key press to the others' screens.
constexpr int ACTION_ROUNDS = 2;
// The sync sends 20 times a second: a move shows within a few ticks.
constexpr double ACTION_MEDIAN_CEILING_MS = 1000.0;
// A real-time host's frames come 60 a second at best.
constexpr double FRAME_MEDIAN_CEILING_MS = 100.0;
// From a join request to its links up on every player (ICE gathering, the
// relay's allocations and the checks included).
constexpr double LOBBY_CEILING_MS = 30000.0;
// The voice delay of a starved process grows with its queues: a second is a regression.
constexpr double MOUTH_TO_EAR_MEDIAN_CEILING_MS = 1000.0;
// Phrases of the match whose delay is measured, at most.
constexpr size_t MOUTH_TO_EAR_PHRASES = 8;
// How often the progress of the audio files is read.
constexpr std::chrono::milliseconds AUDIO_SAMPLING(20);
// Pictures of the last player's view through the match, about (each stalls
// its host for a moment, so not the lobby owner's, whose countdown ends the match).
constexpr long STRIP_PICTURES = 8;
// The ICE line of a link that came up: "ICE link to player ID is up: ...".
constexpr const char* LINK_UP = "ICE link to player ";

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
    measure_lobby();
    // Before the countdown is set: the characters still stand where they started.
    measure_action_to_view();
    // The voice and the frames are measured from here to the match's end.
    microphone_watch = audio_progress.watch_read_position(players.front()->process().pid(), run_.phrase_file());
    playback_watches.clear();
    for (int i = 0; i < options.players; ++i) {
        playback_watches.push_back(audio_progress.watch_size(run_.speaker_file(i)));
    }
    audio_progress.start(AUDIO_SAMPLING);
    read_frame_times(true);
    players.back()->keep_strip(std::max(2L, options.seconds * 2 / STRIP_PICTURES));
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
        read_frame_times(false);
    } else if (options.fault == PlayOptions::Fault::KILL_SERVER) {
        play_together(options.seconds / 2);
        agree_on_enemies();
        read_frame_times(false);
        run_.kill_room_server();
    } else {
        play_together(CHECK_SECONDS);
        agree_on_enemies();
        read_frame_times(false);
    }
}

void PlayFlow::measure_lobby() {
    auto& players = run_.players();
    // Each joiner's links to the players already in the room, up at both ends.
    for (size_t i = 1; i < players.size(); ++i) {
        const auto asked = players[i]->join_requested_at();
        if (!asked) {
            continue;
        }
        std::optional<std::chrono::steady_clock::time_point> latest = *asked;
        for (size_t j = 0; j < i && latest; ++j) {
            const auto here = players[i]->line_time(LINK_UP + std::to_string(ids[j]) + " is up", *asked);
            const auto there = players[j]->line_time(LINK_UP + std::to_string(ids[i]) + " is up", *asked);
            latest = here && there ? std::optional(std::max({*latest, *here, *there})) : std::nullopt;
        }
        if (latest) {
            summary.player(i).lobby_ms = std::chrono::duration<double, std::milli>(*latest - *asked).count();
        }
    }
}

void PlayFlow::measure_action_to_view() {
    std::vector<PlayerBot*> in_match;
    for (auto& bot : run_.players()) {
        if (alive(*bot)) {
            in_match.push_back(bot.get());
        }
    }
    std::printf("[run] timing moves from the key press to the other players' screens\n");
    std::fflush(stdout);
    const auto started = std::chrono::steady_clock::now();
    ActionProbe probe(in_match, [this](const std::function<void(PlayerBot&)>& p_step) { each_player(p_step); });
    summary.action_to_view_ms = probe.measure(
        ACTION_ROUNDS,
        [this](const PlayerBot& p_bot) {
            return on_fixed_clock(p_bot) ? options.fixed_fps[static_cast<size_t>(p_bot.index())] : 0.0;
        },
        summary.failures);
    std::printf("[run] %zu moves seen in %.1f s\n", summary.action_to_view_ms.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);
}

void PlayFlow::read_frame_times(bool p_reset) {
    each_player([&](PlayerBot& p_bot) {
        const auto spread = p_bot.frame_times(p_reset);
        if (!p_reset) {
            auto& figures = summary.player(static_cast<size_t>(p_bot.index()));
            figures.frame_ms = spread;
            figures.fixed_clock = on_fixed_clock(p_bot);
            p_bot.screenshot("match-end");
        }
    });
}

void PlayFlow::measure_mouth_to_ear(PlayerBot& p_bot) {
    // Player1 speaks; the others listen.
    if (p_bot.index() == 0 || playback_watches.size() <= static_cast<size_t>(p_bot.index())) {
        return;
    }
    MouthToEar voice;
    const std::vector<int16_t> spoken = signal_alignment::read_samples(run_.phrase_file().string());
    voice.period = spoken.size() / PlayRun::PHRASE_REPEATS;
    if (voice.period <= PlayRun::PHRASE_GAP_SAMPLES) {
        return;
    }
    voice.phrase.assign(spoken.begin(),
                        spoken.begin() + static_cast<std::ptrdiff_t>(voice.period - PlayRun::PHRASE_GAP_SAMPLES));
    voice.microphone = audio_progress.points(microphone_watch);
    voice.playback = audio_progress.points(playback_watches[static_cast<size_t>(p_bot.index())]);
    voice.played = signal_alignment::read_samples(run_.speaker_file(p_bot.index()).string());
    const std::vector<double> delays = voice.delays_ms(MOUTH_TO_EAR_PHRASES);
    if (!delays.empty()) {
        summary.player(static_cast<size_t>(p_bot.index())).mouth_to_ear_ms = Spread::of(delays);
    }
    std::printf("[%s] player1's phrases found in the playback file: %zu\n", p_bot.name().c_str(), delays.size());
}

void PlayFlow::write_strip() {
    auto& last = *run_.players().back();
    if (last.strip().empty()) {
        return;
    }
    const std::filesystem::path sheet = run_.output() / "match-strip.png";
    std::string error;
    if (write_contact_sheet(last.strip(), 3, 1.0 / 3.0, sheet, error)) {
        std::printf("[run] %s's view through the match: %s\n", last.name().c_str(), sheet.c_str());
    } else {
        std::printf("[run] no strip of %s's view: %s\n", last.name().c_str(), error.c_str());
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
        bool middle_seen = false;
        const auto keep_playing = [&]() {
            if (owner) {
                const std::optional<long> left = p_bot.time_remaining();
                remaining = left.value_or(0);
            }
            if (!middle_seen && !owner_done && remaining <= options.seconds / 2) {
                middle_seen = true;
                p_bot.screenshot("match-middle");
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
    audio_progress.stop();
    for (const bool fixed : {false, true}) {
        each_player([this, fixed](PlayerBot& p_bot) {
            if (on_fixed_clock(p_bot) == fixed) {
                see_game_over(p_bot);
            }
        });
    }
    write_strip();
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
    measure_mouth_to_ear(p_bot);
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
    check_figures();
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

void PlayFlow::check_figures() {
    if (options.fault != PlayOptions::Fault::NONE || options.until != Stage::ALL) {
        return;
    }
    const Spread action = Spread::of(summary.action_to_view_ms);
    if (action.count == 0) {
        summary.failures.push_back("no move was timed from the key press to the other players' screens");
    } else if (action.median > ACTION_MEDIAN_CEILING_MS) {
        summary.failures.push_back("a move took " + std::to_string(static_cast<long>(action.median)) +
                                   " ms (median) to show on the other players' screens");
    }
    for (const auto& figures : summary.players) {
        if (!figures.frame_ms) {
            summary.failures.push_back(figures.name + "'s host told no frame times");
        } else if (!figures.fixed_clock && figures.frame_ms->median > FRAME_MEDIAN_CEILING_MS) {
            summary.failures.push_back(figures.name + "'s frames took " +
                                       std::to_string(static_cast<long>(figures.frame_ms->median)) + " ms (median)");
        }
        if (figures.name == "player1") {
            continue;
        }
        if (!figures.lobby_ms) {
            summary.failures.push_back(figures.name + "'s links after its join request did not show in the logs");
        } else if (*figures.lobby_ms > LOBBY_CEILING_MS) {
            summary.failures.push_back(figures.name + "'s links took " +
                                       std::to_string(static_cast<long>(*figures.lobby_ms)) + " ms after its join");
        }
        // The voice goes out and comes in with the frames: a host on a fixed clock runs them as its bot asks.
        if (figures.fixed_clock || summary.players.front().fixed_clock) {
            continue;
        }
        if (!figures.mouth_to_ear_ms) {
            summary.failures.push_back(figures.name + "'s playback file holds none of player1's phrases");
        } else if (figures.mouth_to_ear_ms->median > MOUTH_TO_EAR_MEDIAN_CEILING_MS) {
            summary.failures.push_back(figures.name + " heard player1 " +
                                       std::to_string(static_cast<long>(figures.mouth_to_ear_ms->median)) +
                                       " ms (median) after it spoke");
        }
    }
}
