#include "autoload/global_signal_carrier.hpp"

#include <godot_cpp/core/class_db.hpp>

void GlobalSignalCarrier::_bind_methods() {
    // The first two are declared without arguments and emitted with them.
    godot::ClassDB::add_signal(get_class_static(), godot::MethodInfo("signal_enemy_died"));
    godot::ClassDB::add_signal(get_class_static(), godot::MethodInfo("signal_gold_collected"));
    godot::ClassDB::add_signal(
        get_class_static(),
        godot::MethodInfo("signal_player_disconnected", godot::PropertyInfo(godot::Variant::INT, "player_id")));
}

void GlobalSignalCarrier::_ready() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
    set_process_internal(false);
}
