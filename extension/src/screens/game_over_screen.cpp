#include "screens/game_over_screen.hpp"

#include "autoload/autoloads.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/sync_manager.hpp"
#include "screens/loading_screen.hpp"
#include "sync/sync_events/sync_requests.hpp"
#include "util/gd_bind.hpp"
#include "util/gd_util.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/node_path.hpp>

void GameOverScreen::_bind_methods() {
    GDBind::method<&GameOverScreen::on_play_again_button_clicked>();
    GDBind::method<&GameOverScreen::on_quit_button_clicked>();
}

void GameOverScreen::_enter_tree() {
    if (!GDUtil::is_editor_mode()) {
        game_session_data = Autoloads::session_data(*this);
        if (GameSyncCoordinator* coordinator = Autoloads::coordinator(*this)) {
            game_sync_coordinator = coordinator->reclaim_ice_callbacks();
        }
        sync_manager = Autoloads::sync_manager(*this);
        // The only place the game-over request is sent: once, by the lobby owner.
        send_game_score_to_sync_server();
        LoadingScreen::preload({LOBBY_SCENE, HOME_SCENE});
    }
    set_process(false);
    set_process_input(false);
    set_physics_process(false);
}

void GameOverScreen::send_game_score_to_sync_server() const {
    if (game_session_data == nullptr || sync_manager == nullptr) {
        return;
    }
    if (game_session_data->is_lobby_owner() && sync_manager->is_connected()) {
        sync_manager->send(sync_events::GameOverRequest(game_session_data->get_game_score()));
    }
}

void GameOverScreen::_ready() {
    reason_label = get_node<godot::Label>(godot::NodePath("GameOverReasonLabel"));
    score_label = get_node<godot::Label>(godot::NodePath("ScoreLabel"));
    if (GDUtil::is_editor_mode() || game_session_data == nullptr) {
        if (score_label != nullptr) {
            score_label->set_text("0");
        }
    } else {
        if (score_label != nullptr) {
            score_label->set_text(godot::String::num_int64(game_session_data->get_game_score()));
        }
        if (reason_label != nullptr) {
            reason_label->set_visible(true);
            reason_label->set_text(GDStringUtil::to_string(game_session_data->get_reason_for_game_finishing_str()));
        }
    }
    play_again_button = get_node<godot::Button>(godot::NodePath("PlayAgainButton"));
    if (play_again_button != nullptr) {
        GDUtil::connect(play_again_button, "pressed",
                        GDBind::callable<&GameOverScreen::on_play_again_button_clicked>(this), 0);
    }
    quit_button = get_node<godot::Button>(godot::NodePath("QuitButton"));
    if (quit_button != nullptr) {
        GDUtil::connect(quit_button, "pressed", GDBind::callable<&GameOverScreen::on_quit_button_clicked>(this), 0);
    }
}

void GameOverScreen::on_play_again_button_clicked() const {
    // The flag goes with the switch that won: a second button of the same
    // frame changes nothing. The lobby reads it only once it is loaded.
    if (LoadingScreen::switch_scene(LOBBY_SCENE, get_tree()) && game_session_data != nullptr) {
        game_session_data->set_play_again(true);
    }
}

void GameOverScreen::on_quit_button_clicked() const {
    if (LoadingScreen::switch_scene(HOME_SCENE, get_tree()) && game_session_data != nullptr) {
        game_session_data->set_play_again(false);
    }
}

void GameOverScreen::_exit_tree() {
    if (GDUtil::is_editor_mode()) {
        return;
    }
    LoadingScreen::unload({LOBBY_SCENE, HOME_SCENE});
}
