#include "play_summary.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string or_dash(const std::string& p_text) { return p_text.empty() ? "-" : p_text; }

std::string milliseconds(const std::optional<double>& p_ms) {
    if (!p_ms) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.0f", *p_ms);
    return text;
}

// "median/p99/longest" in milliseconds.
std::string spread_text(const std::optional<Spread>& p_spread, const char* p_format) {
    if (!p_spread || p_spread->count == 0) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof(text), p_format, p_spread->median, p_spread->p99, p_spread->largest);
    return text;
}

std::string phrases_text(const std::optional<Spread>& p_spread) {
    if (!p_spread || p_spread->count == 0) {
        return "-";
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f/%.0f (%zu)", p_spread->median, p_spread->largest, p_spread->count);
    return text;
}

} // namespace

PlaySummary::Player& PlaySummary::player(size_t p_index) {
    if (players.size() <= p_index) {
        players.resize(p_index + 1);
    }
    return players[p_index];
}

long PlaySummary::voiced_frames(const std::filesystem::path& p_file) {
    std::ifstream file(p_file, std::ios::binary);
    if (!file) {
        return -1;
    }
    constexpr size_t SAMPLES_PER_FRAME = 960; // 20 ms at 48 kHz
    // -50 dBFS as a mean square of 16-bit samples.
    const double threshold = std::pow(32768.0 * std::pow(10.0, -50.0 / 20.0), 2.0);
    std::vector<int16_t> frame(SAMPLES_PER_FRAME);
    long voiced = 0;
    while (file.read(reinterpret_cast<char*>(frame.data()),
                     static_cast<std::streamsize>(frame.size() * sizeof(int16_t)))) {
        double sum = 0.0;
        for (const int16_t sample : frame) {
            sum += static_cast<double>(sample) * sample;
        }
        if (sum / SAMPLES_PER_FRAME > threshold) {
            ++voiced;
        }
    }
    return voiced;
}

std::string PlaySummary::text() const {
    std::ostringstream out;
    out << "Summary\n";
    out << "  players: " << players.size() << ", fault: " << fault << ", reached: " << or_dash(reached) << "\n";
    char line[512];
    std::snprintf(line, sizeof(line), "  %-8s %4s %-20s %-12s %-15s %-8s %-7s %-26s %s\n", "player", "id", "link",
                  "latency", "messages s/r", "enemies", "score", "reason", "voice frames heard");
    out << line;
    for (const Player& p : players) {
        const std::string voice = p.voice_frames < 0 ? "-" : std::to_string(p.voice_frames);
        std::snprintf(line, sizeof(line), "  %-8s %4lld %-20s %-12s %-15s %-8s %-7s %-26s %s\n",
                      (p.name + (p.killed ? "*" : "")).c_str(), static_cast<long long>(p.id), or_dash(p.link).c_str(),
                      or_dash(p.latency).c_str(), or_dash(p.messages).c_str(), or_dash(p.enemies).c_str(),
                      or_dash(p.score).c_str(), or_dash(p.reason).c_str(), voice.c_str());
        out << line;
    }
    std::snprintf(line, sizeof(line), "  %-8s %-28s %-10s %s\n", "", "frame ms median/p99/longest", "lobby ms",
                  "mouth to ear ms median/longest (phrases)");
    out << line;
    for (const Player& p : players) {
        const std::string frames =
            spread_text(p.frame_ms, "%.1f/%.1f/%.1f") + (p.frame_ms && p.fixed_clock ? " (fixed clock)" : "");
        std::snprintf(line, sizeof(line), "  %-8s %-28s %-10s %s\n", p.name.c_str(), frames.c_str(),
                      milliseconds(p.lobby_ms).c_str(), phrases_text(p.mouth_to_ear_ms).c_str());
        out << line;
    }
    const Spread action = Spread::of(action_to_view_ms);
    if (action.count > 0) {
        std::snprintf(line, sizeof(line),
                      "  action to remote view: median %.0f ms, p99 %.0f ms, longest %.0f ms (%zu moves seen)\n",
                      action.median, action.p99, action.largest, action.count);
    } else {
        std::snprintf(line, sizeof(line), "  action to remote view: -\n");
    }
    out << line;
    bool any_killed = false;
    for (const Player& p : players) {
        any_killed = any_killed || p.killed;
    }
    if (any_killed) {
        out << "  (* killed mid-match on purpose)\n";
    }
    out << "  (link: peer id and the ICE candidate types of the link, local/remote; messages: game messages sent and\n"
           "   received; enemies: seen alive in the match and gone by its end; voice frames: 20 ms frames with sound\n"
           "   in the playback file; frame: from one frame's start to the next while the match runs, 60 a second\n"
           "   at best; lobby: from the player's join request to its ICE links being up on every player;\n"
           "   mouth to ear: player1's phrase from its microphone file into this player's playback file; action\n"
           "   to remote view: from a player's key press until the others' copies of its character move)\n";
    if (failures.empty()) {
        out << "Result: passed\n";
    } else {
        out << "Result: FAILED\n";
        for (const std::string& failure : failures) {
            out << "  - " << failure << "\n";
        }
    }
    return out.str();
}

bool PlaySummary::write(const std::filesystem::path& p_file) const {
    std::ofstream file(p_file);
    file << text();
    return static_cast<bool>(file);
}
