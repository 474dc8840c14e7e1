#pragma once

#include "network/game_message_bus.hpp"

#include <functional>
#include <istream>
#include <memory>
#include <string>

namespace godot {
class Node;
class Node3D;
} // namespace godot
class FallingSpearsManager;
class GameSessionData;
class GameSyncCoordinator;

// The spear commands of the peer program (main thread):
//   spears   the spear manager of a match, its spawn timer stopped, aiming from a
//            character at the origin at the enemies of the game's "EnemyContainer"
//            (the "gold" command makes it); whenever its spears change:
//            "@ spears ID>TARGET,..." in container order ("@ spears -" for none),
//            TARGET "none" for a spear that follows no enemy, "!" after a spear
//            that has killed
//   lift ID HEIGHT   the enemy of that id flies at that height
//   spear    the manager drops one spear now
class PeerSpears {
public:
    explicit PeerSpears(std::function<void(const std::string&)> report);
    ~PeerSpears();

    // False when `command` is none of these; otherwise runs it and sets `ok`.
    bool handle(const std::string& command, std::istream& in, godot::Node& game, GameSyncCoordinator& coordinator,
                const GameSessionData& session, bool& ok);
    // After each frame: reports the spears when they changed.
    void report_changes();
    // Before the game node goes.
    void stop(GameSyncCoordinator& coordinator);

private:
    class Bus;

    std::function<void(const std::string&)> report;
    std::unique_ptr<Bus> bus;
    FallingSpearsManager* manager = nullptr;
    std::string last_report;
};
