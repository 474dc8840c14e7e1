#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace godot {
class Node;
class Node3D;
} // namespace godot
class GameSessionData;
class GameSyncCoordinator;
class RomanSoldierManager;

// The player characters of a match in a peer process, as the game screen
// spawns them: one RomanSoldier per session player through a
// RomanSoldierManager that the coordinator routes PLAYER_ACTIONED to, the local
// player's with authority. Commands:
//   players               spawns every session player's character at its spawn
//                         point (player N at (3 N, 0, 0)) under PARENT/Players
//   press ACTION          an injected press of a project input action
//   release ACTION        its release
// After each frame, for each character whose state changed:
//   "@ player ID pos=X,Y,Z vel=X,Y,Z target=X,Y,Z frame=PHYSICS_FRAME"
// (target: the last received position; the local character's stays its spawn).
// Main thread only.
class PeerPlayers {
public:
    using Report = std::function<void(const std::string&)>;

    PeerPlayers(godot::Node* p_parent, GameSessionData* p_session, GameSyncCoordinator* p_coordinator, Report p_report);
    ~PeerPlayers();

    // Nothing when the command is not one of these; else whether it succeeded.
    std::optional<bool> handle(const std::string& p_command, std::istringstream& p_in);
    // Reports what changed in the frame that just ran.
    void after_frame();
    // Takes the roster off the coordinator and frees the characters.
    void stop();

private:
    bool spawn();

    godot::Node* parent;
    GameSessionData* session;
    GameSyncCoordinator* coordinator;
    Report report;
    std::unique_ptr<RomanSoldierManager> roster;
    godot::Node3D* players = nullptr;
    std::map<int64_t, std::string> last_states;
};
