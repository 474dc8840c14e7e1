// Two player processes linked over real ICE agents on 127.0.0.1, each with the
// enemy manager of a match in which the first player owns the lobby: the
// owner's enemies, sent as snapshots at the sync tick, appear on the second
// player's machine with the same ids and kinds and keep to the owner's
// positions; an enemy killed on the second machine goes on both, for good.
#include "brondavel_test/peer_pair_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brondavel_test::PeerProcess;

// The text after `prefix` in the last line that starts with it; empty before the first.
std::string last_after(const std::vector<std::string>& lines, const std::string& prefix) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->rfind(prefix, 0) == 0) {
            return line->substr(prefix.size());
        }
    }
    return {};
}

// "ID:KIND:ALIVE,..." into its entries.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, separator)) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

struct Position {
    double x, y, z;
};

// A "where" report's positions by id.
std::map<int64_t, Position> positions(const std::string& report) {
    std::map<int64_t, Position> by_id;
    for (const auto& item : split(report, ' ')) {
        Position p{};
        long long id = 0;
        if (std::sscanf(item.c_str(), "%lld:%lf,%lf,%lf", &id, &p.x, &p.y, &p.z) == 4) {
            by_id[id] = p;
        }
    }
    return by_id;
}

class EnemySyncTwoPeers : public brondavel_test::PeerPairTest {
protected:
    EnemySyncTwoPeers() : PeerPairTest("brondavel-enemies") {}

    void SetUp() override { ASSERT_TRUE(start_peers()); }

    static std::string enemies(const PeerProcess& peer) { return last_after(peer.lines(), "@ enemies "); }

    // Waits until the peer's enemies are `state` ("ID:KIND:ALIVE,...").
    static bool wait_for_enemies(const PeerProcess& peer, const std::string& state) {
        return peer.wait_until(
            [&](const std::vector<std::string>& lines) { return last_after(lines, "@ enemies ") == state; });
    }

    // Asks the peer where its enemies are and waits for the answer.
    static std::map<int64_t, Position> where(PeerProcess& peer) {
        const size_t before = peer.lines_starting_with("@ where").size();
        peer.send("where");
        EXPECT_TRUE(peer.wait_until([&](const std::vector<std::string>& lines) {
            return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                       return line.rfind("@ where", 0) == 0;
                   })) > before;
        })) << peer.name();
        return positions(last_after(peer.lines(), "@ where"));
    }
};

TEST_F(EnemySyncTwoPeers, BothPeersAgreeOnTheOwnersEnemiesAndAKillOnEitherEndsThemOnBoth) {
    ASSERT_TRUE(link());
    for (PeerProcess* peer : peers()) {
        peer->send("enemies 1");
        ASSERT_TRUE(peer->wait_for_line("@ ok enemies")) << peer->output();
    }

    // The owner spawns four; the second machine creates the same four.
    a->send("spawn 4");
    ASSERT_TRUE(a->wait_until([](const std::vector<std::string>& lines) {
        return split(last_after(lines, "@ enemies "), ',').size() == 4;
    })) << a->output();
    const std::string spawned = enemies(*a);
    ASSERT_TRUE(wait_for_enemies(*b, spawned)) << "player2 reports " << enemies(*b) << ", expected " << spawned;

    // The enemies walk at the owner's pace (1 unit a second) toward the first
    // player; the copies keep up with the owner's snapshots. Looked at once
    // the owner's enemies have walked half a unit (ten sync ticks), and then
    // twice more; the two answers of a look are a frame or two apart.
    const auto start = where(*a);
    ASSERT_EQ(start.size(), 4u);
    const auto walked = [&](const std::map<int64_t, Position>& now) {
        const Position& p = start.begin()->second;
        const Position& q = now.at(start.begin()->first);
        return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
    };
    for (int ask = 0; ask < 2000 && walked(where(*a)) < 0.5; ++ask) {
    }
    ASSERT_GE(walked(where(*a)), 0.5);
    for (int look = 0; look < 3; ++look) {
        const auto owner = where(*a);
        const auto copy = where(*b);
        ASSERT_EQ(owner.size(), 4u);
        ASSERT_EQ(copy.size(), 4u);
        for (const auto& [id, p] : owner) {
            ASSERT_EQ(copy.count(id), 1u) << id;
            const Position& q = copy.at(id);
            EXPECT_LT(std::hypot(p.x - q.x, p.y - q.y, p.z - q.z), 0.75)
                << "enemy " << id << " at " << p.x << "," << p.y << "," << p.z << " and " << q.x << "," << q.y << ","
                << q.z;
        }
    }

    // The second player's hit: its copy dies and tells the owner, whose enemy
    // dies too; once their deaths have played, both have the other three.
    const std::vector<std::string> entries = split(spawned, ',');
    const std::string victim = entries[1].substr(0, entries[1].find(':'));
    std::string rest;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i != 1) {
            rest += (rest.empty() ? "" : ",") + entries[i];
        }
    }
    b->send("hit " + victim);
    ASSERT_TRUE(b->wait_for_line("@ ok hit")) << b->output();
    for (PeerProcess* peer : peers()) {
        EXPECT_TRUE(wait_for_enemies(*peer, rest))
            << peer->name() << " reports " << enemies(*peer) << ", expected " << rest;
    }
    // The owner's enemy died from the message: it was listed dead on the way.
    const std::string dead = entries[1].substr(0, entries[1].rfind(':')) + ":0";
    bool listed_dead = false;
    for (const auto& line : a->lines_starting_with("@ enemies ")) {
        for (const auto& entry : split(line.substr(10), ',')) {
            listed_dead = listed_dead || entry == dead;
        }
    }
    EXPECT_TRUE(listed_dead) << dead;

    // The second player's copy finished dying before the owner's, whose
    // snapshots went on listing the enemy (dead) for a while: the copy must
    // not come back. Once the second player has the owner's next enemy, it
    // has applied every snapshot sent before it.
    a->send("spawn 1");
    ASSERT_TRUE(a->wait_until([](const std::vector<std::string>& lines) {
        return split(last_after(lines, "@ enemies "), ',').size() == 4;
    })) << a->output();
    const std::string respawned = enemies(*a);
    ASSERT_TRUE(wait_for_enemies(*b, respawned)) << "player2 reports " << enemies(*b) << ", expected " << respawned;
    enum { NEVER_LISTED, LISTED, GONE } state = NEVER_LISTED;
    for (const auto& line : b->lines_starting_with("@ enemies ")) {
        bool listed = false;
        for (const auto& entry : split(line.substr(10), ',')) {
            listed = listed || entry.rfind(victim + ":", 0) == 0;
        }
        EXPECT_FALSE(listed && state == GONE) << "enemy " << victim << " came back: " << line;
        state = listed ? LISTED : (state == NEVER_LISTED ? NEVER_LISTED : GONE);
    }
    EXPECT_EQ(state, GONE);

    expect_both_quit();
    expect_no_sanitizer_reports();
}

} // namespace
