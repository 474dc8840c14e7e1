#include "autoload/game_life_cycle_manager.hpp"

void GameLifeCycleManager::_bind_methods() {}

void GameLifeCycleManager::_ready() {
    set_process(false);
    set_physics_process(false);
    set_process_input(false);
}
