#pragma once

#include <godot_cpp/classes/node3d.hpp>

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>

class EnemyManager;
class GameSessionData;
class GameSyncCoordinator;
class StandInBus;

namespace peer {

// The enemy commands of the peer program, on its main thread:
//   enemies OWNER   the enemy manager of a match (its scene, registered with the coordinator
//                   and given a bus) in which player OWNER owns the lobby (the session's
//                   lobby-owner flags are set so), with a stand-in character per session
//                   player at (8 * id, 0, -8); its spawn timer stands still: enemies come
//                   from "spawn"
//   spawn N         the lobby owner's spawner ticks N times
//   hit ID          that enemy dies by a hit here (its peers are told)
//   where           "@ where ID:X,Y,Z ..." with every enemy's position, by id
// Whenever the enemies (ids, kinds, alive) change: "@ enemies ID:KIND:ALIVE,...", by id.
class EnemyCommands {
public:
    // `report` writes one "@ " line; `parent` is the node of the match.
    EnemyCommands(godot::Node& parent, GameSessionData& session, GameSyncCoordinator& coordinator,
                  std::function<void(const std::string&)> report);
    ~EnemyCommands();

    // Whether `command` is one of these.
    static bool handles(const std::string& command);
    // Runs it with the rest of its line; false when it fails.
    bool handle(const std::string& command, std::istream& arguments);
    // After each frame.
    void after_frame();
    // Before the match's node goes.
    void stop();

private:
    bool start(int64_t owner);

    godot::Node& parent;
    GameSessionData& session;
    GameSyncCoordinator& coordinator;
    std::function<void(const std::string&)> report;
    std::unique_ptr<StandInBus> bus;
    EnemyManager* manager = nullptr;
    std::string last_report;
};

} // namespace peer
