#include "screens/home_screen.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "screens/loading_screen.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"
#include "voice_chat/voice_chat.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <spdlog/fmt/fmt.h>

void HomeScreen::_bind_methods() {
    GDBind::method<&HomeScreen::on_play_clicked>();
    GDBind::method<&HomeScreen::on_settings_clicked>();
    GDBind::method<&HomeScreen::on_quit_clicked>();
}

void HomeScreen::_enter_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    LoadingScreen::preload({LOBBY_SCENE});
    sync_manager = Autoloads::sync_manager(*this);
    if (sync_manager != nullptr) {
        sync_manager->close();
    }
    network_traversal_manager = Autoloads::traversal_manager(*this);
    if (network_traversal_manager != nullptr) {
        network_traversal_manager->clear_callbacks()->stop_ice_manager();
    }
    voice_chat = get_node<VoiceChat>(godot::NodePath("/root/GlobalVoiceChat"));
    if (voice_chat != nullptr) {
        voice_chat->stop_all_devices();
    }
}

void HomeScreen::_ready() {
    play_button = get_node<godot::Button>(godot::NodePath("PlayButton"));
    settings_button = get_node<godot::Button>(godot::NodePath("SettingsButton"));
    quit_button = get_node<godot::Button>(godot::NodePath("QuitButton"));
    if (play_button != nullptr) {
        GDUtil::connect(play_button, "pressed", GDBind::callable<&HomeScreen::on_play_clicked>(this), 0);
    }
    if (settings_button != nullptr) {
        GDUtil::connect(settings_button, "pressed", GDBind::callable<&HomeScreen::on_settings_clicked>(this), 0);
    }
    if (quit_button != nullptr) {
        GDUtil::connect(quit_button, "pressed", GDBind::callable<&HomeScreen::on_quit_clicked>(this), 0);
    }
    if (!GDUtil::is_editor_mode()) {
        if (auto* version_label = get_node<godot::Label>(godot::NodePath("VersionLabel"))) {
            version_label->set_text(GDStringUtil::to_string(fmt::format("0.0.0_{}", "585")));
        }
    }
    set_process(false);
}

void HomeScreen::on_play_clicked() const { LoadingScreen::switch_scene(LOBBY_SCENE, get_tree()); }

void HomeScreen::on_settings_clicked() const { LoadingScreen::switch_scene(SETTINGS_SCENE, get_tree()); }

void HomeScreen::on_quit_clicked() {
    for (godot::Button* button : {play_button, settings_button, quit_button}) {
        if (button != nullptr) {
            button->set_disabled(true);
        }
    }
    if (quit_button != nullptr) {
        quit_button->set_text("Quitting...");
    }
    get_tree()->quit(0);
}

void HomeScreen::_exit_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    LoadingScreen::unload({LOBBY_SCENE});
}
