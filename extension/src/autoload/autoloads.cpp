#include "autoload/autoloads.hpp"

#include "autoload/game_life_cycle_manager.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/node_path.hpp>

GlobalSignalCarrier* Autoloads::signal_carrier(const godot::Node& from) {
    return from.get_node<GlobalSignalCarrier>(godot::NodePath("/root/SignalCarrier"));
}

GameSessionData* Autoloads::session_data(const godot::Node& from) {
    return from.get_node<GameSessionData>(godot::NodePath("/root/GameSessionData"));
}

Settings* Autoloads::settings(const godot::Node& from) {
    return from.get_node<Settings>(godot::NodePath("/root/Settings"));
}

GameLifeCycleManager* Autoloads::life_cycle_manager(const godot::Node& from) {
    return from.get_node<GameLifeCycleManager>(godot::NodePath("/root/GameLifeCycleManager"));
}

SyncManager* Autoloads::sync_manager(const godot::Node& from) {
    return from.get_node<SyncManager>(godot::NodePath("/root/SyncManager"));
}

NetworkTraversalManager* Autoloads::traversal_manager(const godot::Node& from) {
    return from.get_node<NetworkTraversalManager>(godot::NodePath("/root/GlobalNetworkTraversalManager"));
}

GameSyncCoordinator* Autoloads::coordinator(const godot::Node& from) {
    return from.get_node<GameSyncCoordinator>(godot::NodePath("/root/GlobalGameSyncCoordinator"));
}
