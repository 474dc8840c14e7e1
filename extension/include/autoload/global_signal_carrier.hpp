#pragma once

#include <godot_cpp/classes/node.hpp>

// The hub of three game-wide signals; the autoload at "/root/SignalCarrier".
// Emit and connect through GDUtil on the main thread:
//   "signal_enemy_died"           emitted with the enemy id and its position at death
//   "signal_gold_collected"       emitted with the gold pickup's id
//   "signal_player_disconnected"  emitted with the player id
// A handler declares every argument the signal is emitted with: the engine's
// debug builds refuse a call with more arguments than the method declares.
class GlobalSignalCarrier : public godot::Node {
    GDCLASS(GlobalSignalCarrier, godot::Node)

public:
    void _ready() override;

protected:
    static void _bind_methods();
};
