// The play program: a whole match of the game on this machine, every player a
// headless game process driven by a bot (see PlayFlow), with a summary at the
// end. Exits with 0 when every step came about and every check held.
#include "interrupt_guard.hpp"
#include "play_failure.hpp"
#include "play_flow.hpp"
#include "play_options.hpp"
#include "play_run.hpp"
#include "play_summary.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = PlayOptions::parse(args, error);
    if (!options) {
        std::fprintf(stderr, "brondavel-play: %s\n%s", error.c_str(), PlayOptions::usage().c_str());
        return 2;
    }
    if (options->show_help) {
        std::printf("%s", PlayOptions::usage().c_str());
        return 0;
    }
    // A write to a player whose process is gone must fail, not end the run.
    std::signal(SIGPIPE, SIG_IGN);
    // Before any other thread starts.
    InterruptGuard guard;

    PlaySummary summary;
    PlayRun run(*options, guard);
    PlayFlow flow(*options, run, summary);
    bool completed = false;
    try {
        flow.run();
        completed = true;
    } catch (const PlayFailure& failure) {
        std::string tail;
        for (auto& bot : run.players()) {
            if (bot->name() == failure.who) {
                tail = bot->log_tail(40);
            }
        }
        std::fprintf(stderr, "FAILED: %s, step \"%s\": %s\n", failure.who.c_str(), failure.step.c_str(),
                     failure.what());
        if (!tail.empty()) {
            std::fprintf(stderr, "  the end of %s's log:\n%s", failure.who.c_str(), tail.c_str());
        }
        for (auto& bot : run.players()) {
            if (bot->name() == failure.who) {
                bot->screenshot_after_failure();
            }
        }
        summary.failures.push_back(failure.who + ", step \"" + failure.step + "\": " + failure.what());
    }
    std::fflush(stderr);
    for (const std::string& problem : run.stop_all(completed)) {
        summary.failures.push_back(problem);
    }
    if (completed) {
        flow.check();
    }
    const std::string text = summary.text();
    std::printf("%s", text.c_str());
    if (!summary.write(run.output() / "summary.txt")) {
        std::fprintf(stderr, "brondavel-play: cannot write %s\n", (run.output() / "summary.txt").c_str());
        return 1;
    }
    return summary.failures.empty() ? 0 : 1;
}
