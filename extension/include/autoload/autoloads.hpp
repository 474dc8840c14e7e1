#pragma once

class GameLifeCycleManager;
class GameSessionData;
class GameSyncCoordinator;
class GlobalSignalCarrier;
class NetworkTraversalManager;
class Settings;
class SyncManager;

namespace godot {
class Node;
}

// The project's autoload services, looked up under /root from any node in the
// tree. Each returns null (and the engine logs the missing path) when the service
// is absent. Main thread only, as every tree look-up.
class Autoloads {
public:
    Autoloads() = delete;

    static GlobalSignalCarrier* signal_carrier(const godot::Node& from);
    static GameSessionData* session_data(const godot::Node& from);
    static Settings* settings(const godot::Node& from);
    static GameLifeCycleManager* life_cycle_manager(const godot::Node& from);
    static SyncManager* sync_manager(const godot::Node& from);
    static NetworkTraversalManager* traversal_manager(const godot::Node& from);
    static GameSyncCoordinator* coordinator(const godot::Node& from);
};
