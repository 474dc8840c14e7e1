#include "register_types.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "assets/combat/falling_spear.hpp"
#include "assets/combat/orbiter.hpp"
#include "assets/consumables/gold.hpp"
#include "assets/enemies/enemy.hpp"
#include "autoload/game_life_cycle_manager.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/global_signal_carrier.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/settings.hpp"
#include "autoload/sync_manager.hpp"
#include "control/damage_indicator.hpp"
#include "control/primary_combat_button.hpp"
#include "control/touch_event_listener.hpp"
#include "control/touch_screen_interface.hpp"
#include "network_event_monitors/enemy_manager.hpp"
#include "network_event_monitors/falling_spears_manager.hpp"
#include "network_event_monitors/gold_manager.hpp"
#include "network_event_monitors/heartbeat_manager.hpp"
#include "screen_ui/common/focus_line_edit.hpp"
#include "screen_ui/common/mic_toggle.hpp"
#include "screen_ui/lobby_screen/lobby_chat_interface.hpp"
#include "screen_ui/lobby_screen/lobby_player.hpp"
#include "screen_ui/lobby_screen/lobby_players_list.hpp"
#include "screen_ui/lobby_screen/lobby_room_connector.hpp"
#include "screen_ui/settings_screen/mic_tester.hpp"
#include "screens/game_over_screen.hpp"
#include "screens/game_screen.hpp"
#include "screens/home_screen.hpp"
#include "screens/loading_screen.hpp"
#include "screens/lobby_screen.hpp"
#include "screens/settings_screen.hpp"
#include "util/thread_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/core/class_db.hpp>

#include <spdlog/spdlog.h>

using namespace godot;

namespace {
// Date and time, thread, level, source file:line, message; coloured by level.
constexpr const char* LOG_PATTERN = "%^%Y-%m-%d %H:%M:%S | %t | %l | %s:%# | %v%$";
} // namespace

void init_logger() { spdlog::set_pattern(LOG_PATTERN, spdlog::pattern_time_type::local); }

void initialize_brondavel_module(ModuleInitializationLevel p_level) {
    if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
        return;
    }
    ThreadUtil::record_main_thread();
    // The classes register in this fixed order. Service classes are runtime
    // classes: inside the editor they are placeholders that run none of their code.
    GDREGISTER_CLASS(RomanSoldier);
    GDREGISTER_CLASS(Gold);
    GDREGISTER_CLASS(FallingSpear);
    GDREGISTER_CLASS(Orbiter);
    GDREGISTER_CLASS(Enemy);
    GDREGISTER_CLASS(EnemyManager);
    GDREGISTER_CLASS(GoldManager);
    GDREGISTER_CLASS(FallingSpearsManager);
    GDREGISTER_CLASS(HeartbeatManager);
    GDREGISTER_RUNTIME_CLASS(GameLifeCycleManager);
    GDREGISTER_RUNTIME_CLASS(SyncManager);
    GDREGISTER_RUNTIME_CLASS(NetworkTraversalManager);
    GDREGISTER_RUNTIME_CLASS(GameSyncCoordinator);
    GDREGISTER_RUNTIME_CLASS(GameSessionData);
    GDREGISTER_RUNTIME_CLASS(GlobalSignalCarrier);
    GDREGISTER_RUNTIME_CLASS(Settings);
    GDREGISTER_RUNTIME_CLASS(VoiceChat);
    GDREGISTER_CLASS(HomeScreen);
    GDREGISTER_CLASS(SettingsScreen);
    GDREGISTER_CLASS(GameScreen);
    GDREGISTER_CLASS(LobbyScreen);
    GDREGISTER_CLASS(GameOverScreen);
    GDREGISTER_CLASS(LoadingScreen);
    GDREGISTER_CLASS(LobbyPlayer);
    GDREGISTER_CLASS(LobbyPlayersList);
    GDREGISTER_CLASS(LobbyRoomConnector);
    GDREGISTER_CLASS(LobbyChatInterface);
    GDREGISTER_CLASS(MicToggle);
    GDREGISTER_CLASS(MicTester);
    GDREGISTER_CLASS(FocusLineEdit);
    GDREGISTER_CLASS(DamageIndicator);
    GDREGISTER_CLASS(TouchEventListener);
    GDREGISTER_CLASS(TouchScreenInterface);
    GDREGISTER_CLASS(PrimaryCombatButton);
}

void uninitialize_brondavel_module(ModuleInitializationLevel) {}

extern "C" {

GDExtensionBool GDE_EXPORT brondavel_init_extension(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                    GDExtensionClassLibraryPtr p_library,
                                                    GDExtensionInitialization* r_initialization) {
    GDExtensionBinding::InitObject init_obj(p_get_proc_address, p_library, r_initialization);
    init_obj.register_initializer(initialize_brondavel_module);
    init_obj.register_terminator(uninitialize_brondavel_module);
    init_obj.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
    init_logger();
    return init_obj.init();
}
}
